// The vault's arms of the router, in process: what the page cannot see
// (the open vault kept, the Monitor armed, the credentials cleared).
#include "vault/handlers.h"

#include <gtest/gtest.h>

#include <string>

#include "app/router.h"
#include "app/test_fakes.h"
#include "core/errors.h"
#include "vault/test_support.h"

namespace odl::vault {
namespace {

using namespace testing;
using app::testing::reply_text;

class VaultArms : public ::testing::Test {
 protected:
  // The handler looks up prepare_unlocked_ when an unlock runs, not when it is registered, so a
  // test can swap the work after the router is built.
  VaultArms() : state_(folder_.path() / "vault", app::Monitor()) {
    app::Registry registry;
    register_vault_handlers(registry, {}, [this](db::OpenVault& vault) { return prepare_unlocked_(vault); });
    router_.emplace(state_, desktop_, std::move(registry));
  }

  // A vault made at the cheap cost, locked; `prepare` runs on it first.
  void make_vault(const std::function<void(db::OpenVault&)>& prepare = {}) {
    // The vault is local and is closed on return; state_ never hears of it. What remains is a
    // locked vault on disk and the key text in recovery_key_.
    CreatedVault created = new_vault(state_.vault_dir());
    recovery_key_ = std::string(created.recovery_key.view());
    if (prepare) prepare(created.vault);
  }
  // Takes the request by reference, so a test that keeps it can look afterwards at whether its
  // credential was cleared. The overload for JSON text drops its request on return.
  std::string route(protocol::Request& request) { return reply_text(router_->route(request)); }
  std::string route(std::string_view json) {
    protocol::Request request = app::testing::request(json);
    return route(request);
  }
  std::string unlock_by_key(std::string key) {
    return route(R"({"type":"unlock","credential":")" + key + R"(","recovery":true})");
  }
  // The temporary from lock() is gone once this returns, so the pointer holds only until a request
  // installs or drops a vault. After that it may be compared but not followed.
  db::OpenVault* held() { return state_.lock().open_vault(); }
  std::optional<app::Activity> monitor() { return state_.monitor().snapshot(); }

  TestFolder folder_;
  app::testing::FakeDesktop desktop_;
  app::AppState state_;
  std::optional<app::Router> router_;
  std::string recovery_key_;
  // The work the unlock arm runs on each new vault before keeping it.
  std::function<Status(db::OpenVault&)> prepare_unlocked_ = [](db::OpenVault&) { return ok_status(); };
};

void store_settings(db::OpenVault& vault, std::string_view text) {
  Result<db::Statement> s = vault.connection.prepare("INSERT INTO settings(key,value) VALUES('preferences',?)");
  ASSERT_TRUE(s.ok() && s->bind_text(1, text).ok() && s->execute().ok());
}

// Values of 0 and 240 are taken as stored. A missing row, 500 and cut-off JSON each fall back to
// 30 minutes, and the unlock still succeeds in all of these cases.
TEST_F(VaultArms, UnlockArmsTheMonitorWithTheStoredIdleMinutes) {
  const struct {
    std::string stored;  // empty: no row
    std::uint64_t minutes;
  } cases[] = {
      {"", 30},
      {R"({"idleLockMinutes":0,"opaque":true})", 0},
      {R"({"idleLockMinutes":240,"opaque":true})", 240},
      {R"({"idleLockMinutes":500,"opaque":true})", 30},
      {R"({"idleLockMinutes":)", 30},
  };
  for (const auto& c : cases) {
    // The last round's vault goes first, so its stored row cannot reach this case.
    std::filesystem::remove_all(state_.vault_dir());
    make_vault([&](db::OpenVault& vault) {
      if (!c.stored.empty()) store_settings(vault, c.stored);
    });
    EXPECT_EQ(unlock_by_key(recovery_key_), "true") << c.stored;
    ASSERT_TRUE(monitor().has_value());
    EXPECT_EQ(monitor()->idle_minutes, c.minutes) << c.stored;
    EXPECT_FALSE(monitor()->lock_request.pending());
    // Locking empties the monitor, so the value seen in the next round can only come from that
    // round's unlock.
    EXPECT_EQ(route(R"({"type":"lock"})"), "true");
    EXPECT_FALSE(monitor().has_value());
  }
}

TEST_F(VaultArms, FailedUnlockLeavesTheOpenVaultAndTheMonitorAsTheyWere) {
  make_vault();
  ASSERT_EQ(unlock_by_key(recovery_key_), "true");
  db::OpenVault* first = held();
  // A successful unlock arms the monitor afresh and resets this mark. Setting it by hand makes a
  // wrongful arming visible in the comparisons below.
  state_.monitor().with_activity(
      [](std::optional<app::Activity>& a) { a->lock_request.state = app::LockRequest::State::requested; });
  const std::optional<app::Activity> before = monitor();

  std::string wrong = recovery_key_;
  // Changes one character and keeps the length: a key starting with "3" now starts with "a", and
  // one starting with "a" now starts with "b".
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  protocol::Request request = app::testing::request(
      R"({"type":"unlock","credential":")" + wrong + R"(","recovery":true})");
  EXPECT_EQ(route(request), "error: " + std::string(kWrongKeyText));
  // The handler clears the credential before it looks at the result, so a failed unlock clears it
  // too.
  EXPECT_TRUE(std::get<protocol::Unlock>(request).credential.empty());
  EXPECT_EQ(held(), first);
  EXPECT_EQ(monitor()->lock_request, before->lock_request);
  EXPECT_EQ(monitor()->last_activity, before->last_activity);

  // A new vault that opens but whose settings cannot be read is dropped too.
  {
    Result<db::OpenVault> other = unlock_vault(state_.vault_dir(), recovery_key_, true, {});
    ASSERT_TRUE(other.ok());
    // Done through a second connection to the same database, closed at the end of this block. The
    // vault still unlocks afterwards; it is read_preferences that then fails with the storage
    // text.
    ASSERT_TRUE(other->connection.exec("ALTER TABLE settings RENAME TO settings_gone;").ok());
  }
  EXPECT_EQ(unlock_by_key(recovery_key_), "error: " + std::string(kStorageText));
  EXPECT_EQ(held(), first);
  EXPECT_EQ(monitor()->lock_request, before->lock_request);

  // So is one whose preparation fails: its text is the answer (it runs
  // before the settings are read).
  db::OpenVault* prepared = nullptr;
  // The settings table is still renamed here. Getting this text and not the storage text therefore
  // proves that the preparation ran before the settings were read.
  prepare_unlocked_ = [&](db::OpenVault& vault) -> Status {
    prepared = &vault;
    return fail("Не удалось обработать корзину Планера");
  };
  EXPECT_EQ(unlock_by_key(recovery_key_), "error: Не удалось обработать корзину Планера");
  // Shows only that the work was called: the vault it points to was dropped with the failed
  // unlock, so the pointer must not be followed.
  EXPECT_NE(prepared, nullptr);
  EXPECT_EQ(held(), first);
  EXPECT_EQ(monitor()->lock_request, before->lock_request);
}

// There is no lock request in between: the second unlock swaps the held vault itself and starts
// the monitor again, which clears the lock request set below.
TEST_F(VaultArms, UnlockReplacesAVaultThatIsStillOpen) {
  make_vault();
  ASSERT_EQ(unlock_by_key(recovery_key_), "true");
  state_.monitor().with_activity(
      [](std::optional<app::Activity>& a) { a->lock_request.state = app::LockRequest::State::requested; });
  db::OpenVault* first = held();

  protocol::Request request = app::testing::request(
      R"({"type":"unlock","credential":")" + recovery_key_ + R"(","recovery":true})");
  EXPECT_EQ(route(request), "true");
  EXPECT_TRUE(std::get<protocol::Unlock>(request).credential.empty());
  ASSERT_NE(held(), nullptr);
  // The new vault is allocated while the old one is still held, so the two addresses cannot
  // coincide by chance.
  EXPECT_NE(held(), first);
  EXPECT_FALSE(monitor()->lock_request.pending());  // armed afresh
  EXPECT_EQ(route(R"({"type":"status"})"), R"({"exists":true,"unlocked":true})");
}

TEST_F(VaultArms, CreateInstallsTheNewVaultAndArmsThirtyMinutes) {
  // Nine characters, one short of the minimum; the ten-character password below is the shortest
  // that passes.
  protocol::Request short_one = app::testing::request(R"({"type":"create","password":"123456789"})");
  EXPECT_EQ(route(short_one), "error: " + std::string(kShortPasswordText));
  EXPECT_TRUE(std::get<protocol::Create>(short_one).password.empty());
  EXPECT_EQ(held(), nullptr);
  // The monitor is armed only after a vault has been installed, so a refused create leaves it
  // empty.
  EXPECT_FALSE(monitor().has_value());

  protocol::Request request = app::testing::request(R"({"type":"create","password":"1234567890"})");
  const std::string reply = route(request);
  EXPECT_TRUE(std::get<protocol::Create>(request).password.empty());
  EXPECT_TRUE(reply.starts_with(R"({"recoveryKey":")")) << reply;
  ASSERT_NE(held(), nullptr);
  EXPECT_EQ(held()->vault_dir, state_.vault_dir());
  ASSERT_TRUE(monitor().has_value());
  EXPECT_EQ(monitor()->idle_minutes, 30u);

  // A second create finds the vault and changes nothing.
  db::OpenVault* first = held();
  // The password is the same valid one, so the refusal comes from the vault already on disk. It
  // comes before any key is made, and the held vault stays in place.
  EXPECT_EQ(route(R"({"type":"create","password":"1234567890"})"), "error: " + std::string(kVaultExistsText));
  EXPECT_EQ(held(), first);
}

TEST_F(VaultArms, VaultRequestsClearTheirCredentials) {
  make_vault();
  ASSERT_EQ(unlock_by_key(recovery_key_), "true");
  protocol::Request change = app::testing::request(R"({"type":"changePassword","password":"short"})");
  EXPECT_EQ(route(change), "error: " + std::string(kShortPasswordText));
  EXPECT_TRUE(std::get<protocol::ChangePassword>(change).password.empty());
  // A key that does not open the manifest ends the request before the pending recovery key is
  // cleared or the recovery marked as confirmed.
  protocol::Request confirm = app::testing::request(R"({"type":"confirmRecovery","key":"00"})");
  EXPECT_EQ(route(confirm), "error: " + std::string(kWrongKeyText));
  EXPECT_TRUE(std::get<protocol::ConfirmRecovery>(confirm).key.empty());
}

}  // namespace
}  // namespace odl::vault
