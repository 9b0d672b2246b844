// One attachment of the vault: a file or pasted image kept encrypted in the
// vault's folder "files" under its id.
#pragma once

#include <cstdint>
#include <string>

#include "json/value.h"

namespace odl::journal {

struct Attachment {
  std::string id;          // a version-4 UUID, also the file's name in "files"
  std::string name;        // the file's own name, or the name given to a pasted image
  std::string mime;        // taken from the first bytes of the content
  std::uint64_t size = 0;  // plaintext bytes

  friend bool operator==(const Attachment&, const Attachment&) = default;
};

// {"id", "mime", "name", "size"}, keys in ascending byte order.
json::Value serialize_attachment(const Attachment& attachment);

}  // namespace odl::journal
