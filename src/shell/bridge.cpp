/*
 * Carries command calls from the page to the handler, and events from the shell to the page. After
 * attach() has installed the script and the channel, a message passes through on_message() and
 * parse_page_call() to the handler, together with a PageReply whose answer is posted back to the
 * UI thread. deliver() is the way out and uses no state of the bridge. Call texts are wiped on the
 * way because their arguments may hold a password.
 */
#include "shell/bridge.h"

#include <cstring>
#include <utility>

#include "core/secret.h"
#include "json/json.h"

namespace odl::shell {
namespace {

constexpr const char* kChannel = "odl";
constexpr const char* kScriptResource = "/odl/shell/bridge.js";
// The function body run in the page for each event; `event` and `payload`
// are its arguments, never part of the text.
constexpr const char* kDeliverBody = "window.__odlDeliver?.(event, payload);";

// A GVariant string must be valid UTF-8. Valid text passes unchanged; in other text the invalid
// bytes are replaced, so an odd byte costs a character and not the whole event.
std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  char* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

}  // namespace

Result<PageCall> parse_page_call(std::string_view message) {
  auto parsed = json::parse(message);
  if (!parsed.ok() || !parsed->is_object()) {
    // A text such as `"abc"` parses but is no object; its strings are wiped as on the other ways
    // out.
    if (parsed.ok()) json::wipe_strings(*parsed);
    return fail("invalid command call: not a JSON object");
  }
  const json::Value* command = parsed->find("command");
  if (command == nullptr || !command->is_string()) {
    json::wipe_strings(*parsed);  // the arguments may carry a password
    return fail("invalid command call: no command name");
  }
  PageCall call;
  // Copied now, because the wipe below also clears the string that `command` points to.
  call.command = command->as_string();
  // Moved out before the wipe, so the arguments handed on stay whole. Without an `args` member
  // they stay null.
  if (json::Value* args = parsed->find("args")) call.args = std::move(*args);
  json::wipe_strings(*parsed);
  return call;
}

Bridge::Bridge(UiThread& ui, Handler handler) : ui_(ui), handler_(std::move(handler)) {}

Bridge::~Bridge() {
  // `manager_` is set only by a successful attach(). The signal carries `this`, so it has to be
  // disconnected before the bridge is gone, and the reference taken in attach() keeps the manager
  // alive until then.
  if (manager_ != nullptr) {
    g_signal_handler_disconnect(manager_, signal_);
    webkit_user_content_manager_unregister_script_message_handler(manager_, kChannel);
    g_object_unref(manager_);
  }
}

Status Bridge::attach(WebKitUserContentManager* manager, std::string_view origin) {
  if (manager_ != nullptr) return fail("the bridge is attached already");
  GBytes* script = g_resources_lookup_data(kScriptResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (script == nullptr) return fail("the executable carries no bridge script");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(script, &size));
  std::string source(data, size);
  g_bytes_unref(script);

  // The last step that can fail. The script, the reference and the signal come after it, so a
  // failed attach() leaves `manager_` null and the destructor has nothing to undo.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannel,
                                                                              nullptr)) {
    return fail("the message channel of the bridge is taken");
  }
  std::string pattern = std::string(origin) + "/*";
  const char* allowed[] = {pattern.c_str(), nullptr};
  WebKitUserScript* user_script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      allowed, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);

  manager_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager));
  // The detail after `::` must equal kChannel, or the messages of the channel do not reach
  // on_message().
  signal_ = g_signal_connect(manager, "script-message-with-reply-received::odl",
                             G_CALLBACK(&Bridge::on_message), this);
  return ok_status();
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<Bridge*>(data);
  // The answer may come long after this function has returned, so context and reply each get a
  // reference of their own, released in the posted step.
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  webkit_script_message_reply_ref(reply);
  // Captured in place of `self`: an answer that comes after the bridge is destroyed needs only the
  // UiThread.
  UiThread* ui = &self->ui_;
  // The WebKit objects are used and released on the UI thread only; the
  // answer is queued behind the events posted before it.
  PageReply page_reply([ui, context, reply](std::string envelope) {
    ui->post([context, reply, envelope = std::move(envelope)]() mutable {
      JSCValue* value = jsc_value_new_string(context, envelope.c_str());
      wipe(envelope);  // the page has its own copy now
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });

  if (!jsc_value_is_string(message)) {
    page_reply.reject("invalid command call: not a text");
    return TRUE;
  }
  // The call's text carries passwords: it is wiped once read.
  char* text = jsc_value_to_string(message);
  Result<PageCall> call = parse_page_call(text);
  wipe(text, std::strlen(text));
  g_free(text);
  wipe_stack();  // the parser's locals held pieces of the text
  if (!call.ok()) {
    page_reply.reject(call.error());
    return TRUE;
  }
  self->handler_(std::move(call).value(), std::move(page_reply));
  // The handler's own frames may have held pieces of the arguments as well.
  wipe_stack();
  return TRUE;
}

void Bridge::deliver(WebKitWebView* view, const std::string& event, const json::Value& payload) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "event", g_variant_new_string(valid_utf8(event).c_str()));
  g_variant_dict_insert_value(&arguments, "payload",
                              g_variant_new_string(valid_utf8(json::write(payload)).c_str()));
  webkit_web_view_call_async_javascript_function(view, kDeliverBody, -1, g_variant_dict_end(&arguments),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace odl::shell
