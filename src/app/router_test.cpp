/*
 * Sends requests decoded from JSON through Router::route and compares the replies as text, so the
 * order of the gates shows in which refusal wins and in how many dialogs were shown. A fake
 * desktop records dialogs and events, and fake vaults carry a number by which tests tell them
 * apart. Each test registers the handlers it needs before its first route call, because the router
 * is built then and takes the registry with it. Rules about the lock are checked from inside a
 * call, by a handler or an overridden desktop method that tries to take it.
 */
#include "app/router.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <utility>
#include <variant>

#include "app/test_fakes.h"

namespace odl::app {
namespace {

using namespace std::chrono_literals;
using testing::Event;
using testing::FakeDesktop;
using testing::reply_text;
using testing::request;

const std::string kLocked = "error: Дневник заблокирован";
const std::string kLocking = "error: Дневник блокируется";
const std::string kUnknown = "error: Неизвестная операция";
const std::string kUnavailable = "error: Хранилище недоступно";

class RouterTest : public ::testing::Test {
 protected:
  // The vault directory is only named here, not created, so status answers "exists" false even
  // while a fake vault is installed.
  RouterTest() : state(dir.path() / "vault", Monitor()) {}

  // Built on first use, which moves the registry away: a handler registered after that no longer
  // reaches this router.
  Router& router() {
    if (!router_) router_.emplace(state, desktop, std::move(registry));
    return *router_;
  }
  std::string route(std::string_view json) {
    protocol::Request r = request(json);
    return reply_text(router().route(r));
  }
  // `id` marks the vault, so a test can tell which one is held; held_vault_id gives 0 when there
  // is none.
  void open_vault(int id = 1) {
    state.lock().install_vault(testing::fake_vault(id));
    state.monitor().mark_unlocked(30);
  }
  // Works only after open_vault or another mark_unlocked, since it dereferences the activity.
  void request_lock() {
    state.monitor().with_activity(
        [](std::optional<Activity>& a) { a->lock_request.state = LockRequest::State::requested; });
  }
  // Leaves the state broken by letting an exception pass while the lock is held. The exception
  // itself is swallowed, as only the mark it leaves matters.
  void break_lock() {
    try {
      StateLock lock = state.lock();
      throw std::runtime_error("handler failed");
    } catch (const std::runtime_error&) {
    }
  }

  testing::ScratchDir dir;
  FakeDesktop desktop;
  AppState state;
  Registry registry;
  // Declared last so that it is destroyed before the `state` and `desktop` it refers to.
  std::optional<Router> router_;
};

struct GateCase {
  const char* request;
  std::optional<std::filesystem::path> dialog_answer;  // nullopt: cancelled
  std::string reply;
  std::size_t dialogs;  // dialogs shown
};

// The rows pair up to show the order of gates. A cancelled backup answers null and a chosen path
// answers "locked", so the dialog comes before the vault check. saveAttachment shows no dialog
// because its proposed name needs the vault. restore, create, unlock and beginPdfExport need no
// open vault to get as far as their handler, and answer "unknown" only because none is registered.
TEST_F(RouterTest, GatesWhileLocked) {
  const GateCase cases[] = {
      {R"({"type":"status"})", {}, R"({"exists":false,"unlocked":false})", 0},
      {R"({"type":"get","id":"x"})", {}, kLocked, 0},
      {R"({"type":"touch"})", {}, kLocked, 0},
      {R"({"type":"settings"})", {}, kLocked, 0},
      {R"({"type":"dailyBackup"})", {}, kLocked, 0},
      {R"({"type":"openLink","url":"https://a.example"})", {}, kLocked, 0},
      {R"({"type":"clipboardImageFiles"})", {}, kLocked, 0},
      {R"({"type":"saveAttachment","id":"x"})", {}, kLocked, 0},
      {R"({"type":"backup"})", {}, "null", 1},
      {R"({"type":"backup"})", "/tmp/b.odlbackup", kLocked, 1},
      {R"({"type":"export","id":"x"})", {}, "null", 1},
      {R"({"type":"export","id":"x"})", "/tmp", kLocked, 1},
      {R"({"type":"addAttachment"})", "/tmp/a.png", kLocked, 1},
      {R"({"type":"restore","credential":"c","recovery":false})", {}, "null", 1},
      {R"({"type":"restore","credential":"c","recovery":false})", "/tmp/r", kUnknown, 1},
      {R"({"type":"create","password":"0123456789"})", {}, kUnknown, 0},
      {R"({"type":"unlock","credential":"0123456789","recovery":false})", {}, kUnknown, 0},
      {R"({"type":"beginPdfExport","name":"x"})", {}, kUnknown, 0},
      {R"({"type":"appearance"})", {}, R"({"theme":"dark"})", 0},
      {R"({"type":"lock","automatic":true})", {}, "false", 0},
      {R"({"type":"lock"})", {}, "true", 0},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.request);
    // The fake keeps adding to this list, so it is emptied to count the dialogs of this row alone.
    desktop.dialogs.clear();
    // A row without an answer queues nothing, and the fake then behaves as if the dialog was
    // cancelled.
    if (c.dialog_answer) desktop.answer_dialog(c.dialog_answer);
    EXPECT_EQ(route(c.request), c.reply);
    EXPECT_EQ(desktop.dialog_count(), c.dialogs);
  }
}

template <std::size_t... I>
protocol::Request request_at(std::size_t index, std::index_sequence<I...>) {
  protocol::Request out;
  ((I == index ? (void)out.emplace<I>() : (void)0), ...);
  return out;
}

// Every request type past the early gate, routed with the vault locked and
// every dialog cancelled, meets the gates its traits name: its dialog first
// (saveAttachment's needs the vault for its name), then the vault.
TEST_F(RouterTest, EveryTypeMeetsTheGatesOfItsTraits) {
  using protocol::Dialog;
  using protocol::Gate;
  // Taken from the variant, so a request type added later is covered without touching this test.
  constexpr std::size_t kTypes = std::variant_size_v<protocol::Request>;
  for (std::size_t i = 0; i < kTypes; ++i) {
    protocol::Request r = request_at(i, std::make_index_sequence<kTypes>());
    const protocol::Traits& traits = protocol::request_traits(r);
    if (traits.gate == Gate::early) continue;  // before every gate: tests of their own
    SCOPED_TRACE(protocol::request_type_name(r));
    desktop.dialogs.clear();
    const std::string reply = reply_text(router().route(r));
    // save_attachment is left out because its name is read from the vault first, and a locked
    // vault ends the request before the dialog.
    const bool shows_dialog = traits.dialog != Dialog::none && traits.dialog != Dialog::save_attachment;
    EXPECT_EQ(desktop.dialog_count(), shows_dialog ? 1u : 0u);
    if (shows_dialog) {
      EXPECT_EQ(reply, "null");
    } else if (traits.gate == Gate::no_vault) {
      // The replies differ by type here, such as an object for status and "unknown" where a
      // handler is missing, so the one thing they share is that the vault gate did not stop them.
      EXPECT_NE(reply, kLocked);
    } else {
      EXPECT_EQ(reply, kLocked);
    }
  }
}

TEST_F(RouterTest, DialogsCarryTheirTitlesAndANonLocalChoiceIsRefused) {
  desktop.refuse_dialog("Выберите локальную папку или файл");
  EXPECT_EQ(route(R"({"type":"backup"})"), "error: Выберите локальную папку или файл");
  ASSERT_EQ(desktop.dialogs.size(), 1u);
  // Refers into the recorded list, so it must not be used after the next route call, which adds to
  // that list and may move its elements.
  const desktop::DialogRequest& backup = desktop.dialogs[0];
  EXPECT_EQ(backup.kind, desktop::DialogKind::save_file);
  EXPECT_EQ(backup.title, "Зашифрованная резервная копия");
  EXPECT_TRUE(backup.default_name.starts_with("odl-") && backup.default_name.ends_with(".odlbackup"));
  // The date changes from day to day, so only the length is compared, against a sample name with a
  // date of the same fixed width.
  EXPECT_EQ(backup.default_name.size(), std::string("odl-2024-01-01.odlbackup").size());
  ASSERT_EQ(backup.filters.size(), 1u);
  EXPECT_EQ(backup.filters[0].patterns, std::vector<std::string>{"odlbackup"});

  route(R"({"type":"export","id":"x"})");
  // The list is not cleared in this test, so each further request is found at the next index:
  // export at 1, restore at 2, addAttachment at 3.
  EXPECT_EQ(desktop.dialogs[1].kind, desktop::DialogKind::pick_folder);
  EXPECT_EQ(desktop.dialogs[1].title, "Папка для открытого HTML и вложений");
  route(R"({"type":"restore","credential":"c","recovery":true})");
  EXPECT_EQ(desktop.dialogs[2].kind, desktop::DialogKind::open_file);
  EXPECT_EQ(desktop.dialogs[2].title, "Восстановить зашифрованную копию");
  route(R"({"type":"addAttachment"})");
  EXPECT_EQ(desktop.dialogs[3].title, "Добавить фото или файл · до 25 МБ");
  EXPECT_TRUE(desktop.dialogs[3].filters.empty());
}

TEST_F(RouterTest, OpenVaultReachesItsHandlerWithTheDialogChoice) {
  std::optional<std::filesystem::path> seen;
  registry.on_vault<protocol::AddAttachment>([&](VaultCall& call, protocol::AddAttachment&) -> Reply {
    seen = call.chosen;
    // Replies with the number of the vault it was lent, which proves that the handler works on the
    // installed one: 42 in, "42" out.
    return json::Value(testing::fake_id(call.vault));
  });
  registry.on_vault<protocol::Get>([](VaultCall&, protocol::Get& get) -> Reply { return json::Value(get.id); });
  open_vault(42);
  desktop.answer_dialog(std::filesystem::path("/home/u/photo.png"));
  EXPECT_EQ(route(R"({"type":"addAttachment"})"), "42");
  EXPECT_EQ(seen, std::filesystem::path("/home/u/photo.png"));
  EXPECT_EQ(route(R"({"type":"get","id":"abc"})"), "\"abc\"");
  EXPECT_EQ(route(R"({"type":"touch"})"), kUnknown) << "touch that reaches the router";
  EXPECT_EQ(route(R"({"type":"list","query":"","filter":"all","date":"","offset":0})"), kUnknown);
  EXPECT_EQ(route(R"({"type":"status"})"), R"({"exists":false,"unlocked":true})");
}

TEST_F(RouterTest, SaveAttachmentReadsItsNameWithTheVaultThenShowsTheDialogWithoutTheLock) {
  // `chosen` can be dereferenced without a check: the router ends the request when the dialog
  // gives no path, so this handler runs only with one.
  registry.on_vault<protocol::SaveAttachment>(
      [](VaultCall& call, protocol::SaveAttachment&) -> Reply { return json::Value(call.chosen->string()); },
      [this](db::OpenVault& vault, const protocol::SaveAttachment& r) -> Result<std::string> {
        // The router holds the lock while the name is read, so trying to take it must fail.
        EXPECT_FALSE(state.try_lock().has_value()) << "read under the lock";
        if (r.id == "missing") return fail("Вложение не найдено");
        return "photo-" + std::to_string(testing::fake_id(vault)) + ".png";
      });
  open_vault(3);
  EXPECT_EQ(route(R"({"type":"saveAttachment","id":"missing"})"), "error: Вложение не найдено");
  // A failed name reader ends the request before any dialog is shown.
  EXPECT_EQ(desktop.dialog_count(), 0u);

  desktop.answer_dialog(std::filesystem::path("/tmp/out.png"));
  EXPECT_EQ(route(R"({"type":"saveAttachment","id":"a"})"), "\"/tmp/out.png\"");
  ASSERT_EQ(desktop.dialogs.size(), 1u);
  EXPECT_EQ(desktop.dialogs[0].kind, desktop::DialogKind::save_file);
  EXPECT_EQ(desktop.dialogs[0].title, "Сохранить расшифрованное вложение");
  // The name comes from vault 3, so the text built by the reader above is "photo-3.png".
  EXPECT_EQ(desktop.dialogs[0].default_name, "photo-3.png");
}

TEST_F(RouterTest, DialogIsShownWithoutTheLock) {
  open_vault();
  desktop.block_dialogs(true);
  // Stays inside the blocked dialog until the test releases it. This thread also builds the
  // router, so the wait for the dialog keeps the main thread from building it at the same time.
  std::thread backup([&] { EXPECT_EQ(route(R"({"type":"backup"})"), "null"); });
  while (desktop.dialog_count() == 0) std::this_thread::sleep_for(1ms);
  // status needs the lock, so this call would hang if the open dialog were holding it.
  EXPECT_EQ(route(R"({"type":"status"})"), R"({"exists":false,"unlocked":true})");
  desktop.block_dialogs(false);
  backup.join();
}

TEST_F(RouterTest, PendingLockRequestRefusesLongWorkOnly) {
  registry.on_vault<protocol::Get>([](VaultCall&, protocol::Get&) -> Reply { return json::Value(true); });
  registry.on_vault<protocol::Backup>([](VaultCall&, protocol::Backup&) -> Reply { return json::Value(true); });
  open_vault();
  request_lock();
  desktop.answer_dialog(std::filesystem::path("/tmp/b.odlbackup"));
  EXPECT_EQ(route(R"({"type":"backup"})"), kLocking);
  EXPECT_EQ(desktop.dialog_count(), 1u) << "the dialog came first";
  // No handler is registered for dailyBackup or export, yet both answer "locking": the pending
  // request is checked before a handler is looked up.
  EXPECT_EQ(route(R"({"type":"dailyBackup"})"), kLocking);
  desktop.answer_dialog(std::filesystem::path("/tmp"));
  EXPECT_EQ(route(R"({"type":"export","id":"x"})"), kLocking);
  // get is not among the types refused while locking, so it still runs with the request pending.
  EXPECT_EQ(route(R"({"type":"get","id":"x"})"), "true");
  EXPECT_EQ(route(R"({"type":"status"})"), R"({"exists":false,"unlocked":true})");
}

TEST_F(RouterTest, AutomaticLockOnlyWhileARequestIsPending) {
  open_vault(5);
  EXPECT_EQ(route(R"({"type":"lock","automatic":true})"), "false");
  EXPECT_EQ(testing::held_vault_id(state), 5);
  EXPECT_TRUE(desktop.events().empty());

  request_lock();
  EXPECT_EQ(route(R"({"type":"lock","automatic":true})"), "true");
  EXPECT_EQ(testing::held_vault_id(state), 0);
  EXPECT_FALSE(state.monitor().snapshot().has_value());
  EXPECT_EQ(desktop.events(), (std::vector<Event>{{"vault-locked", "null"}}));

  // The lock before it cleared the activity along with its request, so nothing is pending any
  // more.
  EXPECT_EQ(route(R"({"type":"lock","automatic":true})"), "false") << "served already";
  EXPECT_EQ(route(R"({"type":"lock"})"), "true") << "a manual lock always locks";
  // One event from the automatic lock and one from the manual one, which emits although no vault
  // was left to drop.
  EXPECT_EQ(desktop.events().size(), 2u);
}

TEST_F(RouterTest, CloseDropsTheVaultAndDestroysTheWindowAfterReleasingTheLock) {
  struct CheckingDesktop : FakeDesktop {
    AppState* state = nullptr;
    bool lock_free = false;
    void destroy_main_window() override {
      // Trying the lock inside the call shows whether route let go of it first; if it had not,
      // this would be false.
      lock_free = state->try_lock().has_value();
      FakeDesktop::destroy_main_window();
    }
  } checking;
  checking.state = &state;
  // The fixture's router is tied to the plain fake, so the checking desktop needs one of its own.
  Router own(state, checking, Registry());
  open_vault();
  protocol::Request close = request(R"({"type":"close"})");
  EXPECT_EQ(reply_text(own.route(close)), "true");
  EXPECT_EQ(checking.destroyed, 1);
  EXPECT_TRUE(checking.lock_free);
  EXPECT_EQ(testing::held_vault_id(state), 0);
  EXPECT_FALSE(state.monitor().snapshot().has_value());
  // close drops the vault without the "vault-locked" event that lock emits.
  EXPECT_TRUE(checking.events().empty());
  EXPECT_EQ(reply_text(own.route(close)), "true") << "a missing window is ignored";
  EXPECT_EQ(checking.destroyed, 1);
}

TEST_F(RouterTest, StateHandlersInstallAndReplaceTheVault) {
  registry.on_state<protocol::Unlock>([this](StateCall& call, protocol::Unlock& unlock) -> Reply {
    if (unlock.credential.view() != "right password") return fail("Неверный пароль или ключ. Возможно, хранилище повреждено.");
    // Replaces whatever vault is held. The recovery flag picks the number, so the second
    // successful unlock must leave vault 2 in place of vault 1.
    call.state.install_vault(testing::fake_vault(unlock.recovery ? 2 : 1));
    call.state.monitor().mark_unlocked(15);
    return json::Value(true);
  });
  EXPECT_EQ(route(R"({"type":"unlock","credential":"wrong","recovery":false})"),
            "error: Неверный пароль или ключ. Возможно, хранилище повреждено.");
  EXPECT_EQ(route(R"({"type":"unlock","credential":"right password","recovery":false})"), "true");
  EXPECT_EQ(testing::held_vault_id(state), 1);
  EXPECT_EQ(state.monitor().snapshot()->idle_minutes, 15u);
  // unlock is served before the vault check and is not refused because a vault is already open.
  EXPECT_EQ(route(R"({"type":"unlock","credential":"right password","recovery":true})"), "true");
  EXPECT_EQ(testing::held_vault_id(state), 2);
}

TEST_F(RouterTest, BrokenLockRefusesEverythingButLockAndClose) {
  registry.on_vault<protocol::Get>([](VaultCall&, protocol::Get&) -> Reply {
    throw std::runtime_error("handler failed");
  });
  open_vault();
  protocol::Request get = request(R"({"type":"get","id":"x"})");
  // The exception leaves route while the lock is held, and that is what breaks the state for the
  // rest of the test.
  EXPECT_THROW((void)router().route(get), std::runtime_error);

  EXPECT_EQ(route(R"({"type":"status"})"), kUnavailable);
  EXPECT_EQ(route(R"({"type":"get","id":"x"})"), kUnavailable);
  // openLink and saveAttachment meet the broken state in checks of their own, before the common
  // one: openLink in the desktop gate, saveAttachment while its dialog name is prepared.
  EXPECT_EQ(route(R"({"type":"openLink","url":"https://a.example"})"), kUnavailable);
  EXPECT_EQ(route(R"({"type":"saveAttachment","id":"x"})"), kUnavailable);
  EXPECT_EQ(route(R"({"type":"appearance"})"), "error: Настройки оформления недоступны");
  EXPECT_EQ(route(R"({"type":"unlock","credential":"c","recovery":false})"), kUnavailable);
  // Served although the state is broken, but nothing is pending, so an automatic lock has nothing
  // to do.
  EXPECT_EQ(route(R"({"type":"lock","automatic":true})"), "false");

  EXPECT_EQ(route(R"({"type":"lock"})"), "true");
  EXPECT_EQ(testing::held_vault_id(state), 0);
  EXPECT_FALSE(state.monitor().snapshot().has_value());
  EXPECT_EQ(desktop.events(), (std::vector<Event>{{"vault-locked", "null"}}));
  EXPECT_EQ(route(R"({"type":"close"})"), "true");
  EXPECT_EQ(desktop.destroyed, 1);
}

// Each row ends the route in another way: a handler's failure, its success, its exception, a
// request without a handler and a cancelled dialog. The secret must be wiped after all of them.
TEST_F(RouterTest, CredentialsAreZeroWhenTheHandlerReturns) {
  std::string seen;
  registry.on_state<protocol::Create>([&](StateCall&, protocol::Create& r) -> Reply {
    // Copied while the handler runs, since the request's own buffer is zero by the time route
    // returns.
    seen = std::string(r.password.view());
    return fail("Используйте пароль не короче 10 символов");
  });
  registry.on_state<protocol::Unlock>([&](StateCall&, protocol::Unlock& r) -> Reply {
    seen = std::string(r.credential.view());
    return json::Value(true);
  });
  registry.on_vault<protocol::ConfirmRecovery>([&](VaultCall&, protocol::ConfirmRecovery& r) -> Reply {
    seen = std::string(r.key.view());
    throw std::runtime_error("handler failed");
  });
  const struct {
    const char* json;
    bool open;
    // What the handler must have seen; empty where no handler runs.
    const char* secret;
  } cases[] = {
      {R"({"type":"create","password":"short one"})", false, "short one"},
      {R"({"type":"unlock","credential":"the password","recovery":false})", false, "the password"},
      {R"({"type":"confirmRecovery","key":"recovery key text"})", true, "recovery key text"},
      {R"({"type":"changePassword","password":"new password"})", true, ""},       // no handler
      {R"({"type":"restore","credential":"backup password","recovery":false})", false, ""},  // cancelled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    if (c.open) open_vault();
    seen.clear();
    protocol::Request r = request(c.json);
    try {
      (void)router().route(r);
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(seen, c.secret);
    // The secret field has a different name in each type, so the visitor takes whichever of the
    // three the type has.
    const SecretString* secret = std::visit(
        [](auto& v) -> const SecretString* {
          if constexpr (requires { v.password; }) return &v.password;
          else if constexpr (requires { v.credential; }) return &v.credential;
          else if constexpr (requires { v.key; }) return &v.key;
          else return nullptr;
        },
        r);
    ASSERT_NE(secret, nullptr);
    // Wiping keeps the length. With a length of 0 the loop below would pass without looking at a
    // byte.
    ASSERT_GT(secret->size(), 0u) << "the buffer is still the request's";
    for (std::size_t i = 0; i < secret->size(); ++i) ASSERT_EQ(secret->data()[i], 0) << "byte " << i;
  }
}

TEST_F(RouterTest, APastedImageRefusedBeforeItsHandlerIsWiped) {
  protocol::Request r = request(R"({"type":"addPastedImage","data":"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJ"})");
  std::string& data = std::get<protocol::AddPastedImage>(r).data;
  // The address and capacity are noted before routing, because the wipe leaves the string empty
  // and its size no longer tells where the data was.
  const char* storage = data.data();
  const std::size_t capacity = data.capacity();
  const Reply reply = router().route(r);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "Дневник заблокирован");
  EXPECT_TRUE(data.empty());
  // Stops the test if the string has moved to another buffer, since `storage` would then point at
  // freed memory.
  ASSERT_EQ(data.data(), storage);
  // Runs over the capacity, not the size, which is 0 by now and would leave nothing to check.
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(storage[i], 0) << "byte " << i;
}

TEST_F(RouterTest, EarlyHandlersRunBeforeEveryGate) {
  registry.on_early<protocol::CancelPdfExport>([](EarlyCall& call, protocol::CancelPdfExport&) -> Reply {
    // The optional lock is a temporary and is released at the end of the statement. The check runs
    // again after break_lock, so a broken lock can still be taken.
    EXPECT_TRUE(call.state.try_lock().has_value()) << "the lock is its own to take";
    return json::Value(true);
  });
  EXPECT_EQ(route(R"({"type":"cancelPdfExport","operation":"x"})"), "true") << "no vault needed";
  break_lock();
  // The early gate comes before the check for a broken state, so the handler is reached just as
  // before.
  EXPECT_EQ(route(R"({"type":"cancelPdfExport","operation":"x"})"), "true");
}

TEST_F(RouterTest, LinksAndClipboardRunWithTheVaultOpenAndWithoutTheLock) {
  struct LinkDesktop : FakeDesktop {
    AppState* state = nullptr;
    std::string opened;
    bool lock_free = false;
    Status open_link(const std::string& url) override {
      // Must succeed: the router checks the vault under the lock, then releases it before the link
      // is opened.
      lock_free = state->try_lock().has_value();
      opened = url;
      return ok_status();
    }
  } links;
  links.state = &state;
  Router own(state, links, Registry());
  protocol::Request open = request(R"({"type":"openLink","url":" https://A.example/a/../b "})");
  EXPECT_EQ(reply_text(own.route(open)), kLocked);
  EXPECT_TRUE(links.opened.empty());
  open_vault();
  EXPECT_EQ(reply_text(own.route(open)), "true");
  // The link is normalised on its way to the desktop: outer spaces are dropped, the host is
  // lower-cased and /a/../b becomes /b.
  EXPECT_EQ(links.opened, "https://a.example/b");
  EXPECT_TRUE(links.lock_free);
  // The raw string needs its own delimiter x, because the text contains )" after alert(1 and would
  // otherwise end there.
  protocol::Request bad = request(R"x({"type":"openLink","url":"javascript:alert(1)"})x");
  EXPECT_EQ(reply_text(own.route(bad)), "error: Разрешены только ссылки http://, https:// и mailto:");
  protocol::Request clipboard = request(R"({"type":"clipboardImageFiles"})");
  EXPECT_EQ(reply_text(own.route(clipboard)), "[]");
}

}  // namespace
}  // namespace odl::app
