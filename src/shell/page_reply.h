// The answer to one command call from the page.
//
// Every call is answered exactly once: a reply that is dropped unanswered
// (its work failed or was abandoned) rejects the call with "Операция
// прервана", so the page's promise never resolves with nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/reply.h"
#include "json/value.h"

namespace odl::shell {

class PageReply {
 public:
  // Carries the reply text ({"ok": value} or {"error": text}) to the page;
  // called exactly once, from any thread. The text may hold secrets: Send
  // wipes it (odl::wipe) once the page's side has its own copy.
  using Send = std::function<void(std::string envelope)>;

  explicit PageReply(Send send) : send_(std::move(send)) {}
  PageReply(PageReply&& other) noexcept : send_(std::move(other.send_)) { other.send_ = nullptr; }
  PageReply& operator=(PageReply&& other) noexcept;
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;
  ~PageReply();

  // Wipes the strings of `value` once it is written.
  void resolve(json::Value value);
  void reject(std::string_view text);
  void answer(app::Reply reply);

 private:
  void send(std::string envelope);

  Send send_;
};

}  // namespace odl::shell
