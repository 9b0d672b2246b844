/*
 * Checks a link's length, control characters, URL syntax and scheme, in that order, and hands on
 * the parsed URL's serialised form instead of the text received. open_link runs check_link first
 * and returns on its failure, so a refused link does not reach the desktop.
 */
#include "desktop/link.h"

#include <cstdint>

#include "core/text.h"
#include "desktop/url.h"

namespace odl::desktop {
namespace {

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, a signed char from 0x80 up would be negative and pass for a control
    // character.
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c <= 0x1F || c == 0x7F) return true;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<std::uint8_t>(text[i + 1]) >= 0x80 &&
        static_cast<std::uint8_t>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<std::string> check_link(std::string_view url) {
  const std::string_view trimmed = text::trim_white_space(url);
  // Trimming comes first, so a line break at either end is dropped while one inside is refused.
  if (trimmed.size() > kMaxLinkBytes || has_control_character(trimmed)) {
    return fail(kBadLinkText);
  }
  const std::optional<Url> parsed = parse_url(trimmed);
  if (!parsed) return fail(kBadLinkText);
  const bool web = (parsed->scheme == "http" || parsed->scheme == "https") && parsed->host;
  const bool mail = parsed->scheme == "mailto" && !parsed->pathname().empty();
  if (!web && !mail) return fail(kLinkSchemeText);
  return parsed->href();
}

Result<json::Value> open_link(Desktop& desktop, std::string_view url) {
  ODL_ASSIGN_OR_RETURN(const std::string href, check_link(url));
  ODL_TRY(desktop.open_link(href));
  return json::Value(true);
}

}  // namespace odl::desktop
