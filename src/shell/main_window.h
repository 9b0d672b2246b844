// The window "main": a GtkApplicationWindow that holds the web view showing
// the page. Created hidden; it shows only when asked (the page sends
// appearanceReady once it has painted). UI thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "desktop/desktop.h"
#include "shell/config.h"

namespace odl::shell {

// The window's and the web view's background for each theme.
Rgb theme_background(protocol::Theme theme);

struct WindowSetup {
  const WindowConfig* config = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::string url;             // the page to load
  std::string origin;          // the only origin the web view may show
  bool automation = false;     // the web view is driven by WebDriver
};

class MainWindow {
 public:
  // Asked on a request to close the window; true lets it close.
  using CloseRule = std::function<bool()>;
  // Told when the page's web process has ended, for whatever reason.
  using PageLost = std::function<void()>;

  MainWindow(GtkApplication* application, const WindowSetup& setup);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Whether the window still exists (it is gone once destroyed).
  bool alive() const { return window_ != nullptr; }
  bool visible() const;
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  void set_close_rule(CloseRule rule) { close_rule_ = std::move(rule); }
  void set_page_lost(PageLost lost) { page_lost_ = std::move(lost); }

  // Whether a page can answer now: its web process runs and responds.
  bool page_answers() const;
  // Loads the page anew. After a lost page the view stays hidden (the window
  // shows its background only) until the new page has loaded.
  void reload();

  // The window's theme (which styles the title bar), its background, the web
  // view's background and, through the dark preference, the page's
  // prefers-color-scheme.
  void apply_theme(protocol::Theme theme);
  void apply_background(Rgb colour);
  // Shows the window and gives it the focus.
  void present();
  void destroy();

 private:
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  GtkWindow* window_ = nullptr;
  GtkWidget* staging_ = nullptr;  // holds the web view until the window is shown
  WebKitWebView* view_ = nullptr;
  GtkCssProvider* css_ = nullptr;
  std::string url_;
  std::string origin_;
  CloseRule close_rule_;
  PageLost page_lost_;
  bool page_lost_pending_ = false;  // the web process ended; no new page has loaded yet
};

}  // namespace odl::shell
