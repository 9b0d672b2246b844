// The document validator on any JSON text; a valid document's text and
// content checks run too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "journal/document.h"
#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odl::Result<odl::json::Value> value =
      odl::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value.ok()) return 0;
  if (odl::journal::validate_document(*value).ok()) {
    std::string text;
    odl::journal::extract_document_text(*value, text);
    (void)odl::journal::document_has_content(*value);
  }
  return 0;
}
