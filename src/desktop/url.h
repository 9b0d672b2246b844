// Absolute URLs as the WHATWG URL standard parses and serialises them.
//
// The parser is the standard's basic URL parser without a base URL (so a
// text without a scheme is not a URL) and without the encoding override:
// every scheme is parsed, special ones (http, https, ws, wss, ftp, file) with
// their host rules, the others with opaque hosts or opaque paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace odl::desktop {

struct Url {
  std::string scheme;    // ASCII lower case, without the ":"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  // Serialised: a domain, "1.2.3.4", "[::1]", an opaque host, or "".
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // none when missing or the scheme's default
  bool has_opaque_path = false;
  std::string opaque_path;          // when has_opaque_path
  std::vector<std::string> path;    // otherwise: the segments
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The path as the standard serialises it: the opaque path, or "/" before
  // each segment.
  std::string pathname() const;
  // The whole URL in its serialised form.
  std::string href() const;
};

// Whether `scheme` is one of the standard's special schemes.
bool is_special_scheme(std::string_view scheme);

// Parses `input` (UTF-8). nullopt when the standard's parser fails or when
// `input` is not valid UTF-8.
std::optional<Url> parse_url(std::string_view input);

}  // namespace odl::desktop
