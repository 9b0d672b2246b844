// The bridge between the page and the shell: the script that gives the page
// window.__odl (bridge.js, embedded), the message channel its invoke() posts
// to, and the delivery of events to the page.
//
// UI thread only, apart from PageReply, which may be answered anywhere.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/value.h"
#include "shell/page_reply.h"
#include "shell/ui_thread.h"

namespace odl::shell {

// One command call from the page.
struct PageCall {
  std::string command;
  json::Value args;
};

// Reads the text that bridge.js posts: {"command": text, "args": value}.
// The failure is the text the call is rejected with.
Result<PageCall> parse_page_call(std::string_view message);

class Bridge {
 public:
  using Handler = std::function<void(PageCall call, PageReply reply)>;

  // `ui` must outlive the bridge; `handler` runs on the UI thread.
  Bridge(UiThread& ui, Handler handler);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Gives the pages of `origin` in the web views of `manager` the bridge
  // script (at document start, top frame only) and the message channel.
  Status attach(WebKitUserContentManager* manager, std::string_view origin);

  // Calls the page's event listeners of `event` with `payload`. Fire and
  // forget: a page without listeners, or between two loads, misses it.
  static void deliver(WebKitWebView* view, const std::string& event, const json::Value& payload);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);

  UiThread& ui_;
  Handler handler_;
  WebKitUserContentManager* manager_ = nullptr;
  gulong signal_ = 0;
};

}  // namespace odl::shell
