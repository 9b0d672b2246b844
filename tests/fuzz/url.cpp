// The URL parser on any bytes, and the serialisation of what it accepts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "desktop/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<odl::desktop::Url> url =
      odl::desktop::parse_url(std::string_view(reinterpret_cast<const char*>(data), size));
  if (url) {
    (void)url->href();
    (void)url->pathname();
  }
  return 0;
}
