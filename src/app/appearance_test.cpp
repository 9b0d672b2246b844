/*
 * Checks how the stored theme is read and how the three appearance requests treat the file, the
 * window and the state lock. Requests run against a FakeDesktop, which records the themes it is
 * asked to apply, and a scratch folder holding a real appearance.json. The rollback tests set up a
 * known file, make one step fail and check the order of the recorded themes.
 */
#include "app/appearance.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "app/test_fakes.h"

namespace odl::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeDesktop;
using testing::reply_text;

void write(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Dark is also the fallback, so the accepted forms are mostly shown with light: a dark result
// can't tell acceptance from refusal. The record may be an object or a one-element array, and the
// theme a string or an object holding null. Case matters, and extra or repeated keys and trailing
// text are refused.
TEST(LoadAppearance, AcceptsExactlyTheRecordForms) {
  const struct {
    std::string_view file;
    protocol::Theme theme;
  } cases[] = {
      {R"({"theme":"light"})", protocol::Theme::light},
      {R"(["light"])", protocol::Theme::light},
      {" \n{ \"theme\" : \"light\" }\n\t", protocol::Theme::light},
      {R"({"theme":{"light":null}})", protocol::Theme::light},
      {R"({"theme":"dark"})", protocol::Theme::dark},
      {R"({"theme":"light","x":1})", protocol::Theme::dark},
      {R"({"theme":"Light"})", protocol::Theme::dark},
      {R"({"theme":"light","theme":"light"})", protocol::Theme::dark},
      {R"({"theme":{"light":{}}})", protocol::Theme::dark},  // the request's form only
      {R"([])", protocol::Theme::dark},
      {R"(["light","light"])", protocol::Theme::dark},
      {R"({"theme":"light"} x)", protocol::Theme::dark},
      {R"("light")", protocol::Theme::dark},
      {"", protocol::Theme::dark},
  };
  testing::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write(dir.path() / "appearance.json", c.file);
    EXPECT_EQ(load_appearance(dir.path()), c.theme);
  }
}

TEST(LoadAppearance, MissingOrUnreadableGivesDark) {
  testing::ScratchDir dir;
  EXPECT_EQ(load_appearance(dir.path()), protocol::Theme::dark);
  // A folder under the file's name exists but can't be read as a file.
  std::filesystem::create_directory(dir.path() / "appearance.json");
  EXPECT_EQ(load_appearance(dir.path()), protocol::Theme::dark);
  EXPECT_EQ(load_appearance(dir.path() / "no such folder"), protocol::Theme::dark);
}

class AppearanceRequests : public ::testing::Test {
 protected:
  // The vault folder is not created here: requests use its parent, the scratch folder. dir must
  // stay declared before state, whose initialiser reads it.
  AppearanceRequests() : state(dir.path() / "vault", Monitor()) {}

  std::string set(protocol::Theme theme) {
    protocol::SetAppearance request{protocol::Preferences{theme}};
    return reply_text(serve_appearance(state, desktop, request));
  }

  testing::ScratchDir dir;
  FakeDesktop desktop;
  AppState state;
};

TEST_F(AppearanceRequests, SetWritesTheCompactRecordAndApplies) {
  EXPECT_EQ(set(protocol::Theme::light), R"({"theme":"light"})");
  EXPECT_EQ(read(dir.path() / "appearance.json"), R"({"theme":"light"})");
  EXPECT_EQ(desktop.themes, std::vector<protocol::Theme>{protocol::Theme::light});
  EXPECT_EQ(reply_text(serve_appearance(state, desktop, protocol::Appearance{})), R"({"theme":"light"})");
  EXPECT_EQ(set(protocol::Theme::dark), R"({"theme":"dark"})");
  // {"theme":"dark"} is exactly 16 bytes, so nothing is left of the longer light record.
  EXPECT_EQ(read(dir.path() / "appearance.json").size(), 16u);
}

TEST_F(AppearanceRequests, RefusedThemeRestoresThePreviousOne) {
  ASSERT_EQ(set(protocol::Theme::light), R"({"theme":"light"})");
  desktop.themes.clear();
  desktop.fail_theme(protocol::Theme::dark);
  EXPECT_EQ(set(protocol::Theme::dark), "error: theme refused");
  // The refused dark is recorded too, followed by the light read back from the file.
  EXPECT_EQ(desktop.themes, (std::vector<protocol::Theme>{protocol::Theme::dark, protocol::Theme::light}));
  EXPECT_EQ(read(dir.path() / "appearance.json"), R"({"theme":"light"})");
}

TEST_F(AppearanceRequests, UnwritableFileRestoresThePreviousThemeAndKeepsTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ASSERT_EQ(set(protocol::Theme::light), R"({"theme":"light"})");
  desktop.themes.clear();
  // The stored light stays readable for the rollback, while no new entry can be created in the
  // folder.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::string reply = set(protocol::Theme::dark);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(reply, "error: Не удалось прочитать или записать файл. Проверьте свободное место и доступ.");
  EXPECT_EQ(desktop.themes, (std::vector<protocol::Theme>{protocol::Theme::dark, protocol::Theme::light}));
  EXPECT_EQ(read(dir.path() / "appearance.json"), R"({"theme":"light"})");
}

TEST_F(AppearanceRequests, UnwritableTargetRestoresThePreviousTheme) {
  // A folder in place of the file: reading gives dark, writing fails.
  std::filesystem::create_directories(dir.path() / "appearance.json" / "inside");
  EXPECT_TRUE(set(protocol::Theme::light).starts_with("error: "));
  EXPECT_EQ(desktop.themes, (std::vector<protocol::Theme>{protocol::Theme::light, protocol::Theme::dark}));
}

TEST_F(AppearanceRequests, ReadyShowsTheWindowEveryTime) {
  EXPECT_EQ(reply_text(serve_appearance(state, desktop, protocol::AppearanceReady{})), "true");
  EXPECT_EQ(reply_text(serve_appearance(state, desktop, protocol::AppearanceReady{})), "true");
  EXPECT_EQ(desktop.shown, 2);
}

TEST_F(AppearanceRequests, MissingWindowAndFolder) {
  desktop.remove_window();
  EXPECT_EQ(reply_text(serve_appearance(state, desktop, protocol::Appearance{})),
            "error: Окно приложения недоступно");
  FakeDesktop other;
  // A bare relative name has no parent folder, and begin() checks the folder before the window.
  AppState rootless(std::filesystem::path("vault"), Monitor());
  EXPECT_EQ(reply_text(serve_appearance(rootless, other, protocol::Appearance{})),
            "error: Каталог оформления недоступен");
}

TEST_F(AppearanceRequests, WaitsForARequestHoldingTheLock) {
  // Held in an optional so reset() can free the lock before join(); joining while it is held would
  // hang.
  std::optional<StateLock> busy(state.lock());
  std::atomic<bool> done{false};
  std::thread setter([&] {
    set(protocol::Theme::light);
    done = true;
  });
  // A slow thread start can't fail the check, as done is then still false; the sleep gives a
  // request that ignores the lock time to finish.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(done);
  busy.reset();
  setter.join();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace odl::app
