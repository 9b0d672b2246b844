// The vault file reader on any bytes. A file it accepts must encode to a
// file that decodes to the same manifest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odl::Result<odl::crypto::Manifest> manifest =
      odl::crypto::decode_vault_file(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!manifest.ok()) return 0;
  odl::Result<odl::crypto::Manifest> again = odl::crypto::decode_vault_file(odl::crypto::encode_vault_file(*manifest));
  if (!again.ok() || !(*again == *manifest)) std::abort();
  return 0;
}
