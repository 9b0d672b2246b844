// The web-process half of the native context menu, loaded by WebKit into
// the process that runs the page.
//
// The UI process builds and shows the menu, but cannot ask the page in the
// middle of that: a script it evaluates answers later. Here, in the page's
// process, the menu is known before it is sent to the UI process, and the
// page's registry can be asked at once; its answer (as JSON text) travels
// with the menu as its user data.
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "desktop/context_menu.h"

namespace {

// The origin whose pages are asked; any other page gets its menu as it is.
std::string* page_origin = nullptr;

bool is_our_page(WebKitWebPage* page) {
  const char* uri = webkit_web_page_get_uri(page);
  return page_origin != nullptr && uri != nullptr && std::string(uri).starts_with(*page_origin + "/");
}

gboolean on_context_menu(WebKitWebPage* page, WebKitContextMenu* menu, WebKitWebHitTestResult*, gpointer) {
  if (!is_our_page(page)) return FALSE;
  // Deprecated since frames may live in other processes; the page has one
  // frame, in this process.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSCContext* context = frame != nullptr ? webkit_frame_get_js_context(frame) : nullptr;
  if (context == nullptr) return FALSE;
  const std::string_view script = odl::desktop::kMenuPrepareScript;
  JSCValue* value = jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size()));
  if (jsc_context_get_exception(context) != nullptr) {
    jsc_context_clear_exception(context);  // the page's failure: the default menu
  } else if (value != nullptr) {
    if (char* json = jsc_value_to_json(value, 0)) {
      if (g_utf8_validate(json, -1, nullptr)) webkit_context_menu_set_user_data(menu, g_variant_new_string(json));
      g_free(json);
    }
  }
  if (value != nullptr) g_object_unref(value);
  g_object_unref(context);
  return FALSE;  // the menu goes on to the UI process
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace

// The shell hands over the origin of its page as a string.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* data) {
  auto* origin = const_cast<GVariant*>(data);
  if (origin == nullptr || !g_variant_is_of_type(origin, G_VARIANT_TYPE_STRING)) return;
  page_origin = new std::string(g_variant_get_string(origin, nullptr));
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
