/*
 * Launches a URL in its default application without blocking and reports back through the caller's
 * callback: open_uri starts the launch, and on_launched later turns GIO's result into a Status.
 */
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

#include "desktop/gtk/gtk_desktop.h"
#include "desktop/link.h"

namespace odl::desktop::gtk {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<LinkDone> done(static_cast<LinkDone*>(data));
  GError* error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri_finish(result, &error) != FALSE;
  // The platform's reason is not passed on.
  if (error != nullptr) g_error_free(error);
  (*done)(launched ? ok_status() : fail(kLinkLaunchText));
}

}  // namespace

void open_uri(const std::string& url, LinkDone done) {
  GdkDisplay* display = gdk_display_get_default();
  GAppLaunchContext* context =
      display != nullptr ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                         : nullptr;
  // The callback moves to the heap because the launch ends after this function has returned;
  // on_launched takes ownership and frees it after calling it.
  g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, on_launched,
                                          new LinkDone(std::move(done)));
  if (context != nullptr) g_object_unref(context);
}

}  // namespace odl::desktop::gtk
