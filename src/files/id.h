// Identifiers: the check every incoming id passes, and fresh ids.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace odl::files {

inline constexpr std::string_view kInvalidIdText = "Неверный идентификатор";

// Succeeds exactly for the text forms of a UUID: 32 hexadecimal digits; the
// hyphenated form 8-4-4-4-12; that form between "{" and "}"; that form after
// "urn:uuid:". Digits in either case, any version. It only checks: the caller
// goes on with the text exactly as given.
Status validate_id(std::string_view text);

// A fresh random version-4 UUID in the 36-character lower-case hyphenated form.
std::string new_uuid();

}  // namespace odl::files
