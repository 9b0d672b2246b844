/*
 * Starts a download on a context from make_web_context and turns the default main loop until the
 * download reports its end. Signal handlers record what happened in an Outcome, which is checked
 * afterwards together with the folder on disk. Without a usable display the test is skipped.
 */
#include "shell/web_context.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/test_folder.h"

namespace odl::shell {
namespace {

bool have_display() {
  // The static keeps the first result, so GTK is initialised at most once however often this is
  // asked. An empty DISPLAY counts as none.
  static const bool ready = [] {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0' && gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return ready;
}

struct Outcome {
  std::filesystem::path folder;  // where a download would be written
  bool finished = false;
  bool cancelled = false;
  bool destination_asked = false;
};

// A download the context itself starts, as a page's download link would:
// cancelled before a destination is chosen, and no file is written.
TEST(WebContext, EveryDownloadIsCancelledAtOnce) {
  if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  files::testing::TestFolder folder;
  WebKitWebContext* context = make_web_context("default-src 'self'", false);
  WebKitDownload* download = webkit_web_context_download_uri(context, "data:text/plain,plaintext");
  Outcome outcome{folder.path()};
  // WebKit reports a cancelled download through "failed" too; matching the error code tells the
  // refusal from any other failure.
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, Outcome* seen) {
                     seen->cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                                       WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
                   }),
                   &outcome);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, Outcome* seen) { seen->finished = true; }),
                   &outcome);
  // Plays a willing application: if asked, it accepts a destination in the test folder. A download
  // that was not stopped would therefore set the flag and could leave a file, rather than fail for
  // want of a destination.
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* started, gchar* name, Outcome* seen) -> gboolean {
                     seen->destination_asked = true;
                     webkit_download_set_destination(started, (seen->folder / name).c_str());
                     return TRUE;
                   }),
                   &outcome);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!outcome.finished && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  EXPECT_TRUE(outcome.finished);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(outcome.destination_asked);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  g_object_unref(download);
  g_object_unref(context);
}

}  // namespace
}  // namespace odl::shell
