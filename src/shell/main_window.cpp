#include "shell/main_window.h"

#include <cstdio>

#include "shell/assets.h"

namespace odl::shell {
namespace {

GdkRGBA to_gdk(Rgb colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
}

WebKitSettings* make_settings(const WindowConfig& config) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, config.devtools);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // The page is a few panes of text: drawn without accelerated compositing
  // it starts as fast warm and more than twice as fast on a first launch
  // (no GL set-up or shader cache to build), and the web process holds about
  // 100 MB less (bench/README.md).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace

Rgb theme_background(protocol::Theme theme) {
  return theme == protocol::Theme::dark ? Rgb{0x17, 0x17, 0x1D} : Rgb{0xEE, 0xEF, 0xF3};
}

MainWindow::MainWindow(GtkApplication* application, const WindowSetup& setup)
    : url_(setup.url), origin_(setup.origin) {
  const WindowConfig& config = *setup.config;
  window_ = GTK_WINDOW(gtk_application_window_new(application));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  GdkGeometry geometry{};
  geometry.min_width = config.min_width;
  geometry.min_height = config.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorations);
  std::string icon = "/odl/shell/" + config.icon;
  if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(icon.c_str(), nullptr)) {
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }

  css_ = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                 GTK_STYLE_PROVIDER(css_), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               config.theme == protocol::Theme::dark, nullptr);
  WebKitSettings* settings = make_settings(config);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                          //
                                       "web-context", setup.context,                  //
                                       "user-content-manager", setup.content,         //
                                       "settings", settings,                          //
                                       "is-controlled-by-automation", setup.automation,  //
                                       nullptr));
  g_object_unref(settings);
  // Until the window is shown, the web view lives in an offscreen window of
  // the same size: WebKit renders only views that are on screen somewhere,
  // and the page paints (and counts its animation frames) before it asks for
  // the window.
  staging_ = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(staging_), config.width, config.height);
  gtk_container_add(GTK_CONTAINER(staging_), GTK_WIDGET(view_));
  gtk_widget_show_all(staging_);

  apply_background(config.background);

  g_signal_connect(window_, "delete-event", G_CALLBACK(&MainWindow::on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&MainWindow::on_destroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&MainWindow::on_decide_policy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&MainWindow::on_permission), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&MainWindow::on_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&MainWindow::on_load_changed), this);

  webkit_web_view_load_uri(view_, url_.c_str());
  if (config.visible) present();
}

MainWindow::~MainWindow() {
  destroy();
  g_object_unref(css_);
}

bool MainWindow::visible() const { return window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_)); }

void MainWindow::apply_theme(protocol::Theme theme) {
  if (window_ == nullptr) return;
  g_object_set(gtk_widget_get_settings(GTK_WIDGET(window_)), "gtk-application-prefer-dark-theme",
               theme == protocol::Theme::dark, nullptr);
  apply_background(theme_background(theme));
}

void MainWindow::apply_background(Rgb colour) {
  if (window_ == nullptr) return;
  char css[64];
  std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", colour.red, colour.green,
                colour.blue);
  gtk_css_provider_load_from_data(css_, css, -1, nullptr);
  GdkRGBA rgba = to_gdk(colour);
  webkit_web_view_set_background_color(view_, &rgba);
}

void MainWindow::present() {
  if (window_ == nullptr) return;
  if (staging_ != nullptr) {
    GtkWidget* view = GTK_WIDGET(g_object_ref(view_));
    gtk_container_remove(GTK_CONTAINER(staging_), view);
    gtk_container_add(GTK_CONTAINER(window_), view);
    g_object_unref(view);
    gtk_widget_destroy(staging_);
    staging_ = nullptr;
  }
  gtk_window_present(window_);
}

bool MainWindow::page_answers() const {
  return view_ != nullptr && !page_lost_pending_ && webkit_web_view_get_is_web_process_responsive(view_);
}

void MainWindow::reload() {
  if (view_ != nullptr) webkit_web_view_load_uri(view_, url_.c_str());
}

void MainWindow::destroy() {
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));  // on_destroy does the rest
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // With no page to answer, nobody would ever send the close the rule
  // waits for: the window closes at once.
  bool may_close = !self->page_answers() || !self->close_rule_ || self->close_rule_();
  return may_close ? FALSE : TRUE;  // TRUE keeps the window
}

void MainWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->window_ = nullptr;
  self->view_ = nullptr;  // destroyed with the window, or with the staging window below
  if (self->staging_ != nullptr) {
    gtk_widget_destroy(self->staging_);
    self->staging_ = nullptr;
  }
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // The page never leaves its origin: a followed link, a dropped file or
      // a script that assigns location elsewhere are all refused.
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && same_origin(uri, self->origin_)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);  // no second window, ever
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean MainWindow::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // The page asks for nothing of the system: no location, camera, microphone,
  // notifications or storage beyond its own run.
  webkit_permission_request_deny(request);
  return TRUE;
}

void MainWindow::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  // Whatever the reason (a crash, the memory limit, a kill), the same: the
  // application keeps no log of it.
  auto* self = static_cast<MainWindow*>(data);
  // The view would go on showing the last frame of the page, the journal's
  // text included: the window shows its bare background until a new page
  // has loaded.
  self->page_lost_pending_ = true;
  gtk_widget_hide(GTK_WIDGET(view));
  if (self->page_lost_) {
    self->page_lost_();
  } else {
    self->reload();
  }
}

void MainWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (event != WEBKIT_LOAD_FINISHED || !self->page_lost_pending_) return;
  self->page_lost_pending_ = false;
  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_grab_focus(GTK_WIDGET(view));  // the unlock screen's field takes the keys again
}

}  // namespace odl::shell
