// The bare WebKitGTK window that bench/startup launches beside odl: a web
// view with the same hardware-acceleration policy as odl's, staged in an
// offscreen window, that moves into a window shown only after its page has
// drawn two frames and said so. Whatever odl takes beyond this window's
// start-up is odl's own.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html lang="ru"><head><meta charset="UTF-8"><title>bare</title></head>
<body style="background:#17171d;color:#eee;font-family:sans-serif">
<p>Окно WebKitGTK</p>
<script>
requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.ready.postMessage(1)));
</script></body></html>)";

struct Staging {
  GtkWidget* window;
  GtkWidget* offscreen;
  GtkWidget* view;
};

void on_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* staging = static_cast<Staging*>(data);
  if (staging->offscreen == nullptr) return;
  g_object_ref(staging->view);
  gtk_container_remove(GTK_CONTAINER(staging->offscreen), staging->view);
  gtk_container_add(GTK_CONTAINER(staging->window), staging->view);
  g_object_unref(staging->view);
  gtk_widget_destroy(staging->offscreen);
  staging->offscreen = nullptr;
  gtk_window_present(GTK_WINDOW(staging->window));
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "ready");
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  Staging staging{};
  staging.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(staging.window), 1280, 840);
  g_signal_connect(staging.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  staging.view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content, "settings", settings, nullptr));
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_ready), &staging);
  staging.offscreen = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(staging.offscreen), 1280, 840);
  gtk_container_add(GTK_CONTAINER(staging.offscreen), staging.view);
  gtk_widget_show_all(staging.offscreen);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(staging.view), kPage, "about:blank");
  gtk_main();
  return 0;
}
