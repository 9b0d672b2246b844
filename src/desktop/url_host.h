// The pieces of the URL parser that hosts and components share: the
// percent-encode sets and the host parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace odl::desktop::url_detail {

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// Appends `byte` to `out`, as "%XX" when the set holds it. Every byte of a
// multi-byte UTF-8 sequence is in every set.
void append_encoded(std::string& out, unsigned char byte, EncodeSet set);

// The host parser: `input` is the host text between the authority's
// delimiters, still percent-encoded. Answers the serialised host, or nullopt
// on failure. `is_opaque` is true for non-special schemes.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace odl::desktop::url_detail
