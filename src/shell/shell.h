// The desktop application on GTK and WebKitGTK.
//
// One GtkApplication under the identifier of the packaged configuration: the
// first launch owns that name on the session bus and runs; a later launch
// hands over to it (the running instance brings its window forward) and
// ends. On start-up the shell creates the window "main" hidden with its web
// view loading the page, then sets the back end up; only then can the page's
// calls arrive. The process ends when the window is destroyed.
//
// The shell is also the back end's Desktop: each of those calls is carried
// to the UI thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "app/application.h"
#include "desktop/desktop.h"
#include "shell/bridge.h"
#include "shell/commands.h"
#include "shell/config.h"
#include "shell/main_window.h"
#include "shell/ui_thread.h"

namespace odl::shell {

struct ShellOptions {
  // Lets WebKitWebDriver drive the window (the test build odl-automation).
  bool automation = false;
  // Loads the page from the development server instead of the embedded one.
  bool dev_server = false;
};

class Shell final : public desktop::Desktop {
 public:
  // Must be made on the thread that will run the loop.
  Shell(AppContext context, ShellOptions options);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Registers the application and runs its loop until the window is
  // destroyed; a second launch returns at once. The exit status.
  // Fatal start-up failures end the process here with their message.
  int run();

  // desktop::Desktop
  void emit(const std::string& event, json::Value payload) override;
  bool has_main_window() override;
  bool show_main_window() override;
  void destroy_main_window() override;
  Status apply_theme(protocol::Theme theme) override;
  Result<std::optional<std::filesystem::path>> run_dialog(const desktop::DialogRequest& request) override;
  Status open_link(const std::string& url) override;
  Result<std::optional<std::vector<std::filesystem::path>>> clipboard_files() override;
  Result<std::optional<SecretBytes>> clipboard_image() override;
  bool print_pdf(PdfPrinted done) override;

 private:
  static void on_startup(GApplication* application, gpointer self);
  static void on_activate(GApplication* application, gpointer self);
  static WebKitWebView* on_automation_web_view(WebKitAutomationSession* session, gpointer self);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    gpointer self);

  void start();
  // The page's web process ended: locks as the page's own lock would, then
  // loads the page again, which meets the unlock screen.
  void page_lost();
  // The body of keyboard_state, on a worker thread.
  app::Reply keyboard_state();
  [[noreturn]] void fatal(const std::string& message);

  AppContext context_;
  ShellOptions options_;
  UiThread ui_;
  Commands commands_;
  Bridge bridge_;
  GtkApplication* application_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<app::Application> backend_;
  bool activated_ = false;
};

}  // namespace odl::shell
