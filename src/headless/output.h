// The host's standard output: one JSON object per line, whole lines only,
// written straight to the stream's descriptor (no stdio buffer keeps a
// copy), from any thread. What was written is wiped from memory afterwards.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "json/value.h"

namespace odl::headless {

class Output {
 public:
  explicit Output(std::FILE* stream) : stream_(stream) {}

  // {"id":ID,"ok":VALUE}
  void reply_ok(const json::Value& id, json::Value value);
  // {"id":ID,"error":"TEXT"}
  void reply_error(const json::Value& id, std::string text);
  // {"event":"NAME","payload":VALUE}
  void event(const std::string& name, json::Value payload);

 private:
  void line(json::Value&& object);

  std::FILE* stream_;
  std::mutex mutex_;
};

}  // namespace odl::headless
