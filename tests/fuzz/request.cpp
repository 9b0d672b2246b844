// The request decoder on any JSON text: a request or the decoder's refusal.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "json/json.h"
#include "protocol/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odl::Result<odl::json::Value> value =
      odl::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value.ok()) return 0;
  odl::Result<odl::protocol::Request> request = odl::protocol::decode_request(std::move(*value));
  if (request.ok()) {
    (void)odl::protocol::request_type_name(*request);
  } else {
    (void)odl::protocol::dispatch_rejection(request.error());
  }
  return 0;
}
