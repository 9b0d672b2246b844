#include "shell/web_context.h"

#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/assets.h"

namespace odl::shell {
namespace {

constexpr std::string_view kNotFound = "Not Found";

void finish(WebKitURISchemeRequest* request, GBytes* body, guint status, const char* reason,
            std::string_view type, const std::string& csp) {
  std::string content_type(type);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // The headers replace the content type set above, so they carry it too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& csp = *static_cast<const std::string*>(data);
  std::optional<std::string> path = asset_path(webkit_uri_scheme_request_get_uri(request));
  if (path) {
    if (Asset asset = Asset::find(*path)) {
      finish(request, asset.bytes(), 200, "OK", content_type(*path), csp);
      return;
    }
  }
  GBytes* body = g_bytes_new_static(kNotFound.data(), kNotFound.size());
  finish(request, body, 404, "Not Found", "text/plain; charset=utf-8", csp);
  g_bytes_unref(body);
}

// No page action (a link with "download", a navigation to a file the engine
// will not show, a blob) may write a file: the decrypted vault would land in
// the Downloads folder. Every download is cancelled the moment it starts,
// before a destination is chosen.
void refuse_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_cancel(download);
}

}  // namespace

WebKitWebContext* make_web_context(const std::string& csp, bool automation) {
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  // One page that is never left: no page cache, no memory cache to speak of.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_automation_allowed(context, automation);
  g_signal_connect(context, "download-started", G_CALLBACK(refuse_download), nullptr);
  // The interface is Russian whatever the system's locale: the page's date
  // fields, calendars and other built-in controls speak and format Russian.
  const gchar* const languages[] = {"ru-RU", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);

  std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), &serve, new std::string(csp),
      [](gpointer data) { delete static_cast<std::string*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return context;
}

}  // namespace odl::shell
