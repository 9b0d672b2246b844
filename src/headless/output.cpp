#include "headless/output.h"

#include <cstdio>
#include <utility>

#include "core/secret.h"
#include "files/temp.h"
#include "json/json.h"

namespace odl::headless {

void Output::reply_ok(const json::Value& id, json::Value value) {
  json::Object object;
  object.emplace_back("id", id);
  object.emplace_back("ok", std::move(value));
  line(json::Value(std::move(object)));
}

void Output::reply_error(const json::Value& id, std::string text) {
  json::Object object;
  object.emplace_back("id", id);
  object.emplace_back("error", json::Value(std::move(text)));
  line(json::Value(std::move(object)));
}

void Output::event(const std::string& name, json::Value payload) {
  json::Object object;
  object.emplace_back("event", json::Value(name));
  object.emplace_back("payload", std::move(payload));
  line(json::Value(std::move(object)));
}

void Output::line(json::Value&& object) {
  std::string text = json::write(object);
  text += '\n';
  {
    // Straight to the descriptor: the stream's own buffer would keep the
    // last lines written, beyond the reach of the wipe below.
    std::lock_guard lock(mutex_);
    std::fflush(stream_);
    // A reader that is gone ends the host with its input; nothing to report.
    (void)files::write_all_to(::fileno(stream_), text.data(), text.size());
  }
  // Replies may carry plaintext that left the vault (attachment previews,
  // copied images): wipe every copy once it is written.
  wipe(text);
  json::wipe_strings(object);
}

}  // namespace odl::headless
