#include "shell/page_reply.h"

#include <utility>

#include "app/dispatcher.h"
#include "core/secret.h"
#include "json/json.h"

namespace odl::shell {

PageReply& PageReply::operator=(PageReply&& other) noexcept {
  if (this != &other) {
    if (send_) reject(app::kAbortedText);
    send_ = std::move(other.send_);
    other.send_ = nullptr;
  }
  return *this;
}

PageReply::~PageReply() {
  if (send_) reject(app::kAbortedText);
}

void PageReply::resolve(json::Value value) {
  json::Value envelope;
  envelope.add("ok", std::move(value));
  std::string text = json::write(envelope);
  // The value may hold plaintext that left the vault (the recovery key,
  // attachment previews, copied images): only the written text goes on.
  json::wipe_strings(envelope);
  send(std::move(text));
}

void PageReply::reject(std::string_view text) {
  json::Value envelope;
  envelope.add("error", json::Value(text));
  send(json::write(envelope));
}

void PageReply::answer(app::Reply reply) {
  if (reply.ok()) {
    resolve(std::move(reply).value());
  } else {
    reject(reply.error());
  }
}

void PageReply::send(std::string envelope) {
  if (!send_) {  // answered already
    wipe(envelope);
    return;
  }
  Send send = std::move(send_);
  send_ = nullptr;
  send(std::move(envelope));
}

}  // namespace odl::shell
