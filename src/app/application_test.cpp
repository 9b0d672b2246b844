/*
 * Checks the window-close rule on a bare AppState, then the whole setup against a scratch folder.
 * The setup fixture points XDG_DATA_HOME into that folder, so the application-data folder is
 * created there, and puts the variable back afterwards. The fake desktop records the events and
 * themes that the tests compare.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <stdexcept>

#include "app/test_fakes.h"

namespace odl::app {
namespace {

using testing::Event;
using testing::FakeDesktop;

const std::vector<Event> kCloseRequest{{"close-request", "null"}};

TEST(CloseRule, ClosesOnlyWhenTheLockIsFreeAndNoVaultIsOpen) {
  FakeDesktop desktop;
  // The path need not exist, because the rule asks only about the lock and an open vault.
  AppState state("/nowhere/vault", Monitor());
  EXPECT_TRUE(close_requested(&state, desktop));
  EXPECT_TRUE(desktop.events().empty());

  // The temporary lock is released at the end of this statement. If it were still held, the next
  // check would be refused for a busy lock and prove nothing about the open vault.
  state.lock().install_vault(testing::fake_vault(1));
  EXPECT_FALSE(close_requested(&state, desktop));
  EXPECT_EQ(desktop.events(), kCloseRequest);
}

TEST(CloseRule, BusyBrokenOrMissingStateCancelsTheClose) {
  FakeDesktop desktop;
  AppState state("/nowhere/vault", Monitor());
  {
    StateLock busy = state.lock();  // a long request, no vault open
    EXPECT_FALSE(close_requested(&state, desktop));
  }
  try {
    StateLock lock = state.lock();
    throw std::runtime_error("handler failed");
  } catch (const std::runtime_error&) {
  }
  // The throw unwound the guard, so the mutex is free again but marked broken, and that alone
  // refuses the close.
  EXPECT_FALSE(close_requested(&state, desktop));
  EXPECT_FALSE(close_requested(nullptr, desktop));
  // One event for each refusal: busy, broken and null state.
  EXPECT_EQ(desktop.events().size(), 3u);
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv runs, which may invalidate the pointer that getenv returned. An unset
    // variable leaves `saved_` empty, and TearDown then unsets it again.
    if (old != nullptr) saved_ = old;
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  std::filesystem::path app_data() const { return dir.path() / "data" / "odl.journal"; }

  testing::ScratchDir dir;
  std::optional<std::string> saved_;
};

TEST_F(SetupTest, CreatesTheFolderNotTheVaultAndAppliesTheStoredTheme) {
  FakeDesktop desktop;
  int menus = 0;
  SetupOptions options;
  // Capturing locals by reference works because setup runs the hook before it returns.
  options.install_context_menu = [&]() -> Status {
    EXPECT_EQ(desktop.themes.size(), 1u) << "the theme comes first";
    ++menus;
    return ok_status();
  };
  auto app = Application::setup(desktop, std::move(options));
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_TRUE(std::filesystem::is_directory(app_data()));
  EXPECT_FALSE(std::filesystem::exists(app_data() / "vault"));
  EXPECT_EQ((*app)->state().vault_dir(), app_data() / "vault");
  // Nothing is stored in the fresh folder yet, so the theme falls back to dark.
  EXPECT_EQ(desktop.themes, std::vector<protocol::Theme>{protocol::Theme::dark});
  EXPECT_EQ(menus, 1);
  EXPECT_FALSE((*app)->state().monitor().snapshot().has_value()) << "disarmed";
  // Ends the first application and its idle thread before another is set up on the same folder.
  app.value().reset();

  // The temporary stream closes at the end of the statement, so the text is on disk before setup
  // reads it.
  std::ofstream(app_data() / "appearance.json") << R"({"theme":"light"})";
  FakeDesktop second;
  auto again = Application::setup(second, SetupOptions{});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(second.themes, std::vector<protocol::Theme>{protocol::Theme::light});
}

TEST_F(SetupTest, WithoutAWindowThemeAndMenuAreSkipped) {
  FakeDesktop desktop;
  desktop.remove_window();
  bool menu = false;
  SetupOptions options;
  options.install_context_menu = [&]() -> Status {
    menu = true;
    return ok_status();
  };
  auto app = Application::setup(desktop, std::move(options));
  ASSERT_TRUE(app.ok());
  EXPECT_TRUE(desktop.themes.empty());
  EXPECT_FALSE(menu);
}

TEST_F(SetupTest, FailuresEndSetup) {
  FakeDesktop desktop;
  // With no stored theme setup applies dark, so refusing dark is enough to make it fail.
  desktop.fail_theme(protocol::Theme::dark);
  auto refused = Application::setup(desktop, SetupOptions{});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "theme refused");

  FakeDesktop other;
  SetupOptions options;
  options.install_context_menu = [] { return Status(fail("no web view")); };
  auto no_menu = Application::setup(other, std::move(options));
  ASSERT_FALSE(no_menu.ok());
  EXPECT_EQ(no_menu.error(), "no web view");
}

TEST_F(SetupTest, DispatchesThroughTheApplication) {
  FakeDesktop desktop;
  auto app = Application::setup(desktop, SetupOptions{});
  ASSERT_TRUE(app.ok());
  std::promise<std::string> reply;
  json::Value args;
  args.add("request", json::parse(R"({"type":"appearance"})").value());
  ASSERT_TRUE((*app)->dispatcher().call("dispatch", std::move(args),
                                        [&](Reply r) { reply.set_value(testing::reply_text(r)); }));
  EXPECT_EQ(reply.get_future().get(), R"({"theme":"dark"})");
  // The reply is sent after the request has been served, so the state lock is free again here.
  EXPECT_TRUE((*app)->close_requested());
}

}  // namespace
}  // namespace odl::app
