// The JSON reader on any bytes. What it accepts must write out as text that
// reads back to a value which writes out the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  odl::Result<odl::json::Value> read = odl::json::parse(text);
  if (!read.ok()) return 0;
  const std::string written = odl::json::write(*read);
  odl::Result<odl::json::Value> again = odl::json::parse(written);
  if (!again.ok()) std::abort();  // the writer's own text refused
  if (odl::json::write(*again) != written) std::abort();  // a value changed on the way
  return 0;
}
