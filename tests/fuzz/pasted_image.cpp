// The pasted-image path on any bytes: the first byte chooses between the
// Base64 text of a request (decoded, then checked) and the decoded bytes
// themselves (checked as a PNG).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/secret.h"
#include "journal/pasted_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    odl::Result<odl::SecretBytes> bytes = odl::journal::decode_pasted_image(
        odl::SecretString(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size())));
    if (bytes.ok()) (void)odl::journal::check_pasted_png({bytes->data(), bytes->size()});
  } else {
    (void)odl::journal::check_pasted_png(rest);
  }
  return 0;
}
