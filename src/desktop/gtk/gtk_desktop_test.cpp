/*
 * These tests call the GTK desktop functions and check their answers, most of them against a real
 * X display. The list parser is called directly, while the clipboard tests put data there with an
 * xclip process or a second X connection, the link tests launch a script, and the dialog tests
 * find GTK's chooser window and respond to it in the user's place. Answers come through callbacks,
 * so a test stores them in an optional and runs the main loop until it is filled. The environment
 * is set before main and GTK is initialised later, on the first display check. Tests that need a
 * display are skipped without one.
 */
#include "desktop/gtk/gtk_desktop.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None) that clash with its names.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef Status  // Xlib's, in the way of odl::Status
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "desktop/clipboard.h"
#include "desktop/dialogs.h"
#include "desktop/link.h"

namespace odl::desktop::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Paths = std::vector<fs::path>;

// The whole process runs with its own data and configuration folders, in
// which a test handler for https links writes the link it was given to a
// file. Set up before main, so that GLib reads these folders.
class TestHome {
 public:
  // mkdtemp replaces the X's inside `pattern`, so root_ is taken from it after the call. If that
  // fails, root_ stays empty and the environment is left as it was.
  TestHome() {
    std::string pattern = (fs::temp_directory_path() / "odl-desktop-gtk-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    fs::create_directories(root_ / "data" / "applications");
    fs::create_directories(root_ / "config");
    fs::create_directories(home());
    const fs::path opener = root_ / "opener.sh";
    // The script writes to opened.tmp and then renames it within the same folder. A test that
    // waits for the final file to exist therefore cannot read a half-written link.
    write(opener, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (root_ / "opened.tmp").string() +
                      "\" && mv \"" + (root_ / "opened.tmp").string() + "\" \"" +
                      opened().string() + "\"\n");
    // A file made by ofstream has no execute permission, and the Exec line below starts the script
    // directly.
    fs::permissions(opener, fs::perms::owner_all);
    // `%u` is where the launcher puts the link, which becomes the script's `$1`. NoDisplay hides
    // the entry from menus but leaves it usable as a handler.
    write(root_ / "data" / "applications" / "odl-test-opener.desktop",
          "[Desktop Entry]\nType=Application\nName=odl test opener\nExec=" + opener.string() +
              " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n");
    // The default is named by its desktop file, so this name has to match the file written above.
    write(root_ / "config" / "mimeapps.list",
          "[Default Applications]\nx-scheme-handler/https=odl-test-opener.desktop\n");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("HOME", home().c_str(), 1);
    // No session bus: GIO then starts handlers itself, and nothing is auto-launched.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::unsetenv("GTK_USE_PORTAL");
  }
  // The error_code overload keeps a failed removal from throwing out of a destructor while the
  // process exits.
  ~TestHome() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  // A copy's destructor would delete the folder while the original still uses it.
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const fs::path& root() const { return root_; }
  // Exists once the script has run; the link tests poll for it.
  fs::path opened() const { return root_ / "opened"; }
  fs::path home() const { return root_ / "home"; }

  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before the caller goes on. The parent folder must already exist.
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

 private:
  // Empty when the temporary folder could not be made.
  fs::path root_;
};

// A namespace-scope object, constructed before main and destroyed at exit. GTK starts inside a
// test, through have_display, and so finds the variables already set.
const TestHome kHome;

// The static runs the check once and keeps its result for later tests. gtk_init_check reports a
// failure, where gtk_init would end the process.
bool have_display() {
  static const bool ready = [] {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0' && gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return ready;
}

// This is a macro because GTEST_SKIP returns from the function it stands in, which has to be the
// test body itself.
#define REQUIRE_DISPLAY() \
  if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)"

// Runs the main loop until `done` holds, at most `limit`.
template <class Predicate>
bool run_until(Predicate done, std::chrono::milliseconds limit = 10s) {
  // The steady clock keeps the wait unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds succeeds without
  // running the loop, and one that comes true during the last sleep still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE means do not block. The call returns true while it dispatches something, so this
    // drains all ready events.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // Some conditions, such as a file appearing or the clipboard changing owner, send no event to
    // this loop. Short sleeps with polling notice them, where a blocking iteration might not wake.
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A file that cannot be opened reads as an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- The copied-file list ----------------------------------------------------

TEST(PathsFromFileList, ReadsUriListsAndGnomeCopiedFiles) {
  struct Case {
    std::string text;
    const char* target;
    Paths expected;
  };
  // The cases cover percent-decoding (`%20` is a space, `%D1%84` the UTF-8 bytes of ф), comment
  // lines, both line endings, and `localhost` as a local host. The explicit length 20 keeps the
  // zero byte and the "junk" after it in the string, and the expected list shows that parsing
  // stops at the zero. In the GNOME format the first line, copy or cut, is the operation and not a
  // path.
  const Case cases[] = {
      {"file:///tmp/a%20b.png\r\nfile:///tmp/%D1%84.png\r\n", "text/uri-list",
       {"/tmp/a b.png", "/tmp/ф.png"}},
      {"# a comment\r\nfile:///x.gif\r\n", "text/uri-list", {"/x.gif"}},
      {"file://localhost/srv/a.png\n", "text/uri-list", {"/srv/a.png"}},
      {std::string("file:///a.png\r\n\0junk", 20), "text/uri-list", {"/a.png"}},
      {"copy\nfile:///a.png\nfile:///b%23.png", "x-special/gnome-copied-files",
       {"/a.png", "/b#.png"}},
      {"cut\nfile:///c.png\n", "x-special/gnome-copied-files", {"/c.png"}},
  };
  for (const Case& c : cases) {
    const ClipboardFiles files = paths_from_file_list(c.text, c.target);
    ASSERT_TRUE(files.ok()) << c.text;
    ASSERT_TRUE(files->has_value()) << c.text;
    // The first star opens the Result, the second the optional list inside it.
    EXPECT_EQ(**files, c.expected) << c.text;
  }
}

TEST(PathsFromFileList, ListsWithoutLocalFilesAreNoFileList) {
  // Having no local file is a successful answer without a list, not an error. A file URI that
  // names another host counts as remote, unlike `localhost` above.
  const std::pair<const char*, const char*> cases[] = {
      {"", "text/uri-list"},
      {"https://a.example/\r\n", "text/uri-list"},
      {"file://elsewhere.example/a.png\r\n", "text/uri-list"},
      {"copy\n", "x-special/gnome-copied-files"},
      {"copy", "x-special/gnome-copied-files"},
  };
  for (const auto& [text, target] : cases) {
    const ClipboardFiles files = paths_from_file_list(text, target);
    ASSERT_TRUE(files.ok()) << text;
    EXPECT_FALSE(files->has_value()) << text;
  }
}

TEST(PathsFromFileList, AListMixingLocalAndRemoteEntriesIsRefused) {
  const ClipboardFiles files =
      paths_from_file_list("file:///a.png\r\nsftp://host/b.png\r\n", "text/uri-list");
  // One remote entry makes the whole list an error, so the caller does not get a shortened list
  // that looks complete.
  ASSERT_FALSE(files.ok());
  EXPECT_EQ(files.error(), kCopiedFileOpenText);
}

// --- The real clipboard --------------------------------------------------------

Window clipboard_owner() {
  // Asks the X server over GDK's own connection, so GTK must be initialised first. The answer is
  // None when nobody owns the clipboard.
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
}

// xclip serving `text` as `target` on the clipboard until destroyed.
class Xclip {
 public:
  Xclip(const std::string& target, const std::string& text) {
    // Another program may already own the clipboard, so an owner being present would not show that
    // xclip took over. The owner has to differ from this one.
    const Window before = clipboard_owner();
    // `-quiet` keeps xclip in the foreground. Otherwise it forks a background copy to serve the
    // data, and pid_ would name a process that has already ended.
    gchar* argv[] = {const_cast<gchar*>("xclip"), const_cast<gchar*>("-quiet"),
                     const_cast<gchar*>("-selection"), const_cast<gchar*>("clipboard"),
                     const_cast<gchar*>("-t"), const_cast<gchar*>(target.c_str()), nullptr};
    gint input = -1;
    // DO_NOT_REAP_CHILD leaves the child for the destructor's waitpid.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_STDOUT_TO_DEV_NULL |
                                                G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, flags, nullptr, nullptr, &pid_, &input,
                                  nullptr, nullptr, nullptr)) {
      pid_ = 0;
      return;
    }
    // xclip reads its input to the end before it takes the clipboard, so the pipe must be closed
    // before the wait below. The texts used here are small enough for one write.
    const ssize_t written = ::write(input, text.data(), text.size());
    ::close(input);
    // A short write leaves this false without waiting for an owner.
    serving_ = written == static_cast<ssize_t>(text.size()) &&
               run_until([&] { return clipboard_owner() != before && clipboard_owner() != None; });
  }
  ~Xclip() {
    // The check matters because kill with process 0 would signal the test's whole process group.
    // Waiting after the signal means this xclip is gone before the next test starts.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
  }
  // Two copies would both stop and wait for the same process.
  Xclip(const Xclip&) = delete;
  Xclip& operator=(const Xclip&) = delete;

  bool serving() const { return serving_; }

 private:
  // 0 when nothing was started.
  GPid pid_ = 0;
  // The constructor has no return value, so tests assert on this before they read the clipboard.
  bool serving_ = false;
};

// Under the address sanitizer's strict string checks a process's first
// clipboard read takes close to the two seconds the application waits for an
// owner (about 60 ms without them); the reads below wait longer, and only the
// busy check keeps a short wait.
constexpr std::chrono::milliseconds kPatient = 20s;

// An empty result means that no callback came at all, as opposed to an answer holding an error.
// The loop runs one second longer than `timeout`, so the read's own busy answer can arrive while
// the local variable it writes to still exists.
std::optional<ClipboardFiles> read_clipboard(std::chrono::milliseconds timeout = kPatient) {
  std::optional<ClipboardFiles> answer;
  read_clipboard_files([&](ClipboardFiles files) { answer = std::move(files); }, timeout);
  run_until([&] { return answer.has_value(); }, timeout + 1s);
  return answer;
}

TEST(GtkClipboard, ReadsTheCopiedFilesOfAUriList) {
  REQUIRE_DISPLAY();
  // Neither file is created, since the read yields paths without needing the files. The space and
  // the Cyrillic letters make the URIs percent-encoded.
  const fs::path a = kHome.root() / "copied image.png";
  const fs::path b = kHome.root() / "фото.jpg";
  gchar* uri_a = g_filename_to_uri(a.c_str(), nullptr, nullptr);
  gchar* uri_b = g_filename_to_uri(b.c_str(), nullptr, nullptr);
  const std::string list = std::string(uri_a) + "\r\n" + uri_b + "\r\n";
  g_free(uri_a);
  g_free(uri_b);

  // xclip serves the data until this object is destroyed, so it has to outlive the read.
  const Xclip xclip("text/uri-list", list);
  ASSERT_TRUE(xclip.serving());
  // The checks go through three layers: a callback came, it was not an error, and it holds a list.
  const auto answer = read_clipboard();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->error();
  ASSERT_TRUE(answer->value().has_value());
  EXPECT_EQ(*answer->value(), (Paths{a, b}));
}

TEST(GtkClipboard, ReadsGnomeCopiedFiles) {
  REQUIRE_DISPLAY();
  // The last entry has no newline after it and must still be read.
  const Xclip xclip("x-special/gnome-copied-files", "copy\nfile:///srv/a.png\nfile:///srv/b.gif");
  ASSERT_TRUE(xclip.serving());
  const auto answer = read_clipboard();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->error();
  ASSERT_TRUE(answer->value().has_value());
  EXPECT_EQ(*answer->value(), (Paths{"/srv/a.png", "/srv/b.gif"}));
}

TEST(GtkClipboard, TextIsNoFileList) {
  REQUIRE_DISPLAY();
  // The same kind of URI offered as plain text is not a file list: the offered type decides, not
  // the content.
  const Xclip xclip("UTF8_STRING", "file:///srv/a.png");
  ASSERT_TRUE(xclip.serving());
  const auto answer = read_clipboard();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->error();
  EXPECT_FALSE(answer->value().has_value());
}

TEST(GtkClipboard, AnOwnerThatNeverAnswersIsBusy) {
  REQUIRE_DISPLAY();
  // A second connection takes the clipboard and never handles a request.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
  // run_until serves GDK's connection, not this one. XSync sends the buffered requests and waits
  // until the server has handled them.
  XSync(display, False);
  ASSERT_TRUE(run_until([&] { return clipboard_owner() == window; }));

  // The wait is short because the timeout itself is what is tested.
  const auto answer = read_clipboard(300ms);
  // Closing the connection destroys its window and so frees the clipboard. It comes before the
  // assertions, which would leave the test early on failure.
  XCloseDisplay(display);
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error(), kClipboardBusyText);
}

// --- Image data on the clipboard ------------------------------------------------

std::optional<ClipboardImage> read_image() {
  // Filled by the callback during run_until, with the same one-second margin as in read_clipboard.
  std::optional<ClipboardImage> answer;
  read_clipboard_image([&](ClipboardImage image) { answer = std::move(image); }, kPatient);
  run_until([&] { return answer.has_value(); }, kPatient + 1s);
  return answer;
}

std::string bytes_of(const SecretBytes& bytes) {
  // Built from pointer and length, so zero bytes inside the image are kept.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(GtkClipboard, ReadsImageDataAsOffered) {
  REQUIRE_DISPLAY();
  // The eight signature bytes are followed by 13 bytes of plain text, 21 in all. No decoder would
  // accept this, so getting it back unchanged shows that offered PNG data is passed on as it is.
  const std::string png("\x89PNG\r\n\x1a\n-not-decoded-", 21);
  const Xclip xclip("image/png", png);
  ASSERT_TRUE(xclip.serving());
  const auto answer = read_image();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->error();
  ASSERT_TRUE(answer->value().has_value());
  EXPECT_EQ(bytes_of(*answer->value()), png);
}

TEST(GtkClipboard, TurnsOtherImageTypesIntoPng) {
  REQUIRE_DISPLAY();
  // One red pixel as a 24-bit BMP.
  const std::string bmp(
      "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0"
      "\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\0\0\xff\0",
      58);
  // BMP is not one of the four types passed on unchanged, so this takes the conversion path.
  const Xclip xclip("image/bmp", bmp);
  ASSERT_TRUE(xclip.serving());
  const auto answer = read_image();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->error();
  ASSERT_TRUE(answer->value().has_value());
  // Comparing just the PNG signature keeps the test independent of how the encoder writes the
  // rest.
  EXPECT_EQ(bytes_of(*answer->value()).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(GtkClipboard, TextIsNoImage) {
  REQUIRE_DISPLAY();
  const Xclip xclip("UTF8_STRING", "a picture");
  ASSERT_TRUE(xclip.serving());
  const auto answer = read_image();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->error();
  EXPECT_FALSE(answer->value().has_value());
}

// --- The keyboard ----------------------------------------------------------------

TEST(GtkKeyboard, NoStateForAWindowWithoutTheFocus) {
  REQUIRE_DISPLAY();
  EXPECT_FALSE(read_keyboard_state(nullptr).has_value());
  // The window is created but not shown, so it cannot be the active one.
  GtkWidget* hidden = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  EXPECT_FALSE(read_keyboard_state(GTK_WINDOW(hidden)).has_value());
  gtk_widget_destroy(hidden);
}

// --- Links ---------------------------------------------------------------------

TEST(GtkLink, OpensAnHttpsLinkWithTheDefaultHandler) {
  REQUIRE_DISPLAY();
  std::optional<Status> outcome;
  open_uri("https://a.example/x?y=1#z", [&](Status status) { outcome = std::move(status); });
  ASSERT_TRUE(run_until([&] { return outcome.has_value(); }));
  ASSERT_TRUE(outcome->ok()) << outcome->error();
  // Success means the handler was started, not that it has finished, so its output needs a wait of
  // its own.
  ASSERT_TRUE(run_until([&] { return fs::exists(kHome.opened()); }));
  // The query and the fragment must reach the handler unchanged.
  EXPECT_EQ(read_text(kHome.opened()), "https://a.example/x?y=1#z");
}

TEST(GtkLink, ALinkWithoutHandlerFailsWithTheLaunchText) {
  REQUIRE_DISPLAY();
  std::optional<Status> outcome;
  // No handler is registered for this made-up scheme, and the caller must get the fixed text, not
  // GLib's message.
  open_uri("odl-test-unhandled:x", [&](Status status) { outcome = std::move(status); });
  ASSERT_TRUE(run_until([&] { return outcome.has_value(); }));
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(outcome->error(), kLinkLaunchText);
}

// --- Dialogs -------------------------------------------------------------------

// The file chooser that GtkFileChooserNative shows when no portal is used.
GtkFileChooserDialog* shown_file_chooser() {
  // Returns nullptr while no chooser is visible, so callers can poll it. The pointer is borrowed
  // from GTK. With several visible choosers the last in the list wins, so tests answer one dialog
  // before they open the next.
  GtkFileChooserDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(item->data);
    }
  }
  // Frees the list cells; the windows belong to GTK.
  g_list_free(windows);
  return found;
}

std::vector<std::string> filter_names(GtkFileChooser* chooser) {
  std::vector<std::string> names;
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* item = filters; item != nullptr; item = item->next) {
    // Copies the name, since the filter stays the chooser's property.
    names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
  }
  g_slist_free(filters);
  return names;
}

using DialogResult = Result<std::optional<fs::path>>;

TEST(GtkDialog, SaveDialogProposesTheNameAndAnswersTheChosenPath) {
  REQUIRE_DISPLAY();
  std::optional<DialogResult> result;
  run_file_dialog(backup_dialog("2024-01-02"), [&](DialogResult r) { result = std::move(r); });
  GtkFileChooserDialog* dialog = nullptr;
  // The condition also assigns `dialog`, so the pointer is set once the wait succeeds.
  ASSERT_TRUE(run_until([&] { return (dialog = shown_file_chooser()) != nullptr; }));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);

  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Зашифрованная резервная копия");
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  gchar* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "odl-2024-01-02.odlbackup");
  g_free(name);
  EXPECT_EQ(filter_names(chooser), std::vector<std::string>{"Копия odl."});
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr);

  gtk_file_chooser_set_current_folder(chooser, kHome.root().c_str());
  // The chooser loads a folder asynchronously. Responding before it reports the new one could
  // answer with a path in the old folder.
  ASSERT_TRUE(run_until([&] {
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    const bool ready = folder != nullptr && kHome.root() == folder;
    g_free(folder);
    return ready;
  }));
  // The response on the inner window is passed on to the native dialog, whose handler calls the
  // callback.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(run_until([&] { return result.has_value(); }));
  ASSERT_TRUE(result->ok()) << result->error();
  EXPECT_EQ(result->value(), kHome.root() / "odl-2024-01-02.odlbackup");
}

TEST(GtkDialog, OpenAndFolderDialogs) {
  REQUIRE_DISPLAY();
  const fs::path chosen = kHome.root() / "copy.odlbackup";
  // The file has to exist for the chooser to select it.
  TestHome::write(chosen, "x");
  std::optional<DialogResult> result;
  run_file_dialog(restore_dialog(), [&](DialogResult r) { result = std::move(r); });
  GtkFileChooserDialog* dialog = nullptr;
  ASSERT_TRUE(run_until([&] { return (dialog = shown_file_chooser()) != nullptr; }));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_EQ(filter_names(GTK_FILE_CHOOSER(dialog)), std::vector<std::string>{"Копия odl."});
  ASSERT_TRUE(gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), chosen.c_str()));
  // The selection takes effect once the folder has loaded, so the test waits until the chooser
  // reports the file.
  ASSERT_TRUE(run_until([&] {
    gchar* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    const bool ready = selected != nullptr && chosen == selected;
    g_free(selected);
    return ready;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(run_until([&] { return result.has_value(); }));
  ASSERT_TRUE(result->ok()) << result->error();
  EXPECT_EQ(result->value(), chosen);

  // Without the reset, the wait below would succeed at once on the previous dialog's answer.
  result.reset();
  run_file_dialog(export_dialog(), [&](DialogResult r) { result = std::move(r); });
  ASSERT_TRUE(run_until([&] { return (dialog = shown_file_chooser()) != nullptr; }));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)),
            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Папка для открытого HTML и вложений");
  EXPECT_TRUE(filter_names(GTK_FILE_CHOOSER(dialog)).empty());
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(run_until([&] { return result.has_value(); }));
  ASSERT_TRUE(result->ok());
  // Cancelling is a success without a path, not an error.
  EXPECT_FALSE(result->value().has_value());
}

// The folder `chooser` shows once it has loaded, or "" after the wait.
std::string shown_folder(GtkFileChooser* chooser, const fs::path& expected) {
  std::string shown;
  // The outcome of the wait is ignored. The last folder seen is returned, so a failed comparison
  // in the test shows where the chooser really was.
  run_until([&] {
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    shown = folder != nullptr ? folder : "";
    g_free(folder);
    return shown == expected.string();
  });
  return shown;
}

TEST(GtkDialog, DialogsStartAtHomeThenInTheLastFolderUsed) {
  REQUIRE_DISPLAY();
  const fs::path reports = kHome.home() / "Отчёты";
  const fs::path archive = kHome.home() / "Архив";
  fs::create_directories(reports);
  fs::create_directories(archive);
  const fs::path chosen = reports / "copy.odlbackup";
  TestHome::write(chosen, "x");
  // `result` and `dialog` are shared by reference with the lambdas below: `run` sets both, and the
  // answering lambdas respond to the current `dialog`.
  std::optional<DialogResult> result;
  GtkFileChooserDialog* dialog = nullptr;
  // Shows `request`'s dialog, checks where it starts, then answers it with `answer`.
  auto run = [&](const DialogRequest& request, const fs::path& starts_in, auto answer) {
    result.reset();
    run_file_dialog(request, [&](DialogResult r) { result = std::move(r); });
    // Inside a lambda a failed ASSERT leaves just the lambda, not the test. The checks on `result`
    // after some of the runs stop the test in that case.
    ASSERT_TRUE(run_until([&] { return (dialog = shown_file_chooser()) != nullptr; }));
    EXPECT_EQ(shown_folder(GTK_FILE_CHOOSER(dialog), starts_in), starts_in.string()) << request.title;
    answer(GTK_FILE_CHOOSER(dialog));
    ASSERT_TRUE(run_until([&] { return result.has_value(); }));
  };
  const auto cancel = [&](GtkFileChooser*) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); };

  // Nothing chosen yet in this process (ctest runs each test in a process of
  // its own): the home folder, and a cancelled dialog changes nothing.
  run(export_dialog(), kHome.home(), cancel);
  // Still expects the home folder, because the cancelled dialog before it recorded nothing.
  // Accepting this file records its parent, `reports`, for the dialogs that follow.
  run(restore_dialog(), kHome.home(), [&](GtkFileChooser* chooser) {
    ASSERT_TRUE(gtk_file_chooser_select_filename(chooser, chosen.c_str()));
    ASSERT_TRUE(run_until([&] {
      gchar* selected = gtk_file_chooser_get_filename(chooser);
      const bool ready = selected != nullptr && chosen == selected;
      g_free(selected);
      return ready;
    }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  });
  ASSERT_TRUE(result->ok() && result->value() == chosen);
  // A chosen file's folder, for every kind of dialog.
  run(backup_dialog("2024-01-02"), reports, cancel);
  run(export_dialog(), reports, [&](GtkFileChooser* chooser) {
    gtk_file_chooser_set_current_folder(chooser, archive.c_str());
    // Used here for its wait: accepting before `archive` has loaded could answer with the earlier
    // folder.
    shown_folder(chooser, archive);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  });
  ASSERT_TRUE(result->ok() && result->value().has_value());
  // A copy, because the next `run` resets `result`.
  const fs::path picked = *result->value();
  EXPECT_EQ(picked, archive);
  // A chosen folder is where the next dialog starts; once gone, home again.
  run(add_attachment_dialog(), picked, cancel);
  // The remembered path stays set, but the start folder is used only while it exists as a
  // directory, so the next dialog falls back to home.
  fs::remove_all(picked);
  run(pdf_dialog("Отчёт"), kHome.home(), cancel);
}

TEST(GtkDialog, PdfFilterMatchesTheExtensionInAnyCase) {
  REQUIRE_DISPLAY();
  std::optional<DialogResult> result;
  run_file_dialog(pdf_dialog("Отчёт"), [&](DialogResult r) { result = std::move(r); });
  GtkFileChooserDialog* dialog = nullptr;
  ASSERT_TRUE(run_until([&] { return (dialog = shown_file_chooser()) != nullptr; }));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gchar* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "Отчёт.pdf");
  g_free(name);
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_NE(filters, nullptr);
  GtkFileFilter* filter = GTK_FILE_FILTER(filters->data);
  // The filter is still owned by the chooser and stays valid after the list cells are freed.
  g_slist_free(filters);
  for (const char* file_name : {"a.pdf", "b.PDF", "c.Pdf"}) {
    GtkFileFilterInfo info{};
    // `contains` tells GTK which fields of the struct are filled in; the name patterns are matched
    // against the display name.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = file_name;
    EXPECT_TRUE(gtk_file_filter_filter(filter, &info)) << file_name;
  }
  GtkFileFilterInfo other{};
  other.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  // The pattern has to match the whole name, so an extension that merely begins with pdf is
  // refused.
  other.display_name = "d.pdfx";
  EXPECT_FALSE(gtk_file_filter_filter(filter, &other));
  // Stands for closing the window. Any response other than ACCEPT is answered as a cancel.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(run_until([&] { return result.has_value(); }));
  ASSERT_TRUE(result->ok());
  EXPECT_FALSE(result->value().has_value());
}

}  // namespace
}  // namespace odl::desktop::gtk
