/*
 * Turns the host text of a URL into its serialised form and percent-encodes bytes for the other
 * parts. parse_host() chooses by form: bracketed text is parsed as IPv6 and written back in its
 * shortest form, an opaque host is only checked and encoded, and the rest is treated as a domain.
 * A domain is percent-decoded, mapped to ASCII and checked for forbidden characters, in that
 * order; only then is it tested for being an IPv4 address. A failure at one of these steps fails
 * the whole host.
 */
#include "desktop/url_host.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace odl::desktop::url_detail {
namespace {

bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(unsigned char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a hex digit. Setting bit 0x20 folds upper case to lower: "B" is 0x42, becomes 0x62 and
// gives 11.
unsigned hex_value(unsigned char c) {
  return is_ascii_digit(c) ? c - '0' : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// "%" is absent here, so an opaque host may keep its escapes. The domain check adds it, because a
// domain has been decoded by then.
bool is_forbidden_host(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}
bool is_forbidden_domain(unsigned char c) {
  return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Returns at least one part, so callers may use back(): "" gives one empty part and "a." gives "a"
// and "". The parts are views into `text`.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A "%" without two hex digits after it is copied as it is; is_forbidden_domain() later
    // refuses it.
    if (input[i] == '%' && i + 2 < input.size() &&
        is_ascii_hex(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(input[i + 2]))));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

// --- IPv4 -------------------------------------------------------------------

// Values above 2^32 are all reported as this; none of them is a valid part.
constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 33;

// The standard's IPv4 number parser: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // The length tests make "0" alone decimal. "0x" alone has no digits left for the loop and counts
  // as 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // Capping after each digit prevents overflow: 2^33 * 16 + 15 still fits in 64 bits. Further
    // digits keep a capped value at the cap.
    if (value > kTooLarge) value = kTooLarge;
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // One trailing dot is ignored, so "1.2.3.4." still counts as an address.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool digits = !last.empty();
  for (const char c : last) digits = digits && is_ascii_digit(static_cast<unsigned char>(c));
  return digits || parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills all the bytes that the earlier ones leave. "127.1" has two numbers, so
  // the last must be below 2^24, and the address is 127.0.0.1. With four numbers the limit is 256.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) out += '.';
  }
  return out;
}

// --- IPv6 -------------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  // The zeros matter: they are the pieces that "::" stands for, and the IPv4 tail accumulates into
  // its pieces.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // "::" takes up one piece itself, and `compress` is the index just after it, where the pieces
    // to be moved to the end begin.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    // The single colon after a piece is consumed below, so a colon at this point is the second of
    // a "::". Only one is allowed.
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<unsigned char>(at(p)))) {
      value = value * 16 + hex_value(static_cast<unsigned char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // These digits were read as hexadecimal but belong to an IPv4 tail, so they are read again
      // as decimal. The tail fills two pieces and therefore cannot start after piece 6.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<unsigned char>(at(p)))) {
          const unsigned number = static_cast<unsigned>(at(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // Another digit after a leading zero is refused, so "01" is not a valid number here.
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two numbers share a piece: 1.2 becomes 1 * 0x100 + 2 = 0x0102. The index moves on after
        // the second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // An address may not end in a single colon; in "1::" the next character is another colon, so
      // it passes.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces read after "::" to the end and leaves zeros in the gap. "::1" has
    // `compress` 1 and `piece` 2, so one swap takes the 1 from index 1 to index 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a lone zero piece written as "0", and the strict comparison below keeps
  // the first of two equal runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run == 0 ? 1 : run;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // Elsewhere than at the start, the piece before has already written one colon, so a single
      // one completes the "::".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    // The test for an empty piece makes zero print as "0"; other values get no leading zeros.
    for (unsigned value = address[i]; value != 0 || piece.empty(); value >>= 4) {
      piece.insert(piece.begin(), kHex[value & 0xF]);
    }
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// --- Domains ----------------------------------------------------------------

// UTS #46 processing with the standard's flags: non-transitional, CheckBidi,
// CheckJoiners; no STD3 rules, no DNS length check and no CheckHyphens, so
// the errors those would raise are ignored.
class Uts46 {
 public:
  Uts46() {
    UErrorCode error = U_ZERO_ERROR;
    idna_ = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &error);
    // A null handle marks the failure, and to_ascii() then refuses each domain it is given.
    if (U_FAILURE(error)) idna_ = nullptr;
  }
  ~Uts46() {
    if (idna_ != nullptr) uidna_close(idna_);
  }
  // A copy would close the same handle a second time.
  Uts46(const Uts46&) = delete;
  Uts46& operator=(const Uts46&) = delete;

  std::optional<std::string> to_ascii(const std::string& domain) const {
    if (idna_ == nullptr || domain.size() > 65536) return std::nullopt;
    constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                       UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                       UIDNA_ERROR_HYPHEN_3_4;
    std::string out(domain.size() * 2 + 64, '\0');
    // On overflow ICU reports the length it needs, so the second attempt runs with a buffer of
    // exactly that size.
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode error = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length =
          uidna_nameToASCII_UTF8(idna_, domain.data(), static_cast<int32_t>(domain.size()),
                                 out.data(), static_cast<int32_t>(out.size()), &info, &error);
      if (error == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        out.assign(static_cast<std::size_t>(length), '\0');
        continue;
      }
      // ICU reports faults in the labels through info.errors while the error code can still show
      // success, so both are tested.
      if (U_FAILURE(error) || (info.errors & ~kIgnored) != 0) return std::nullopt;
      out.resize(static_cast<std::size_t>(length));
      return out;
    }
    return std::nullopt;
  }

 private:
  UIDNA* idna_ = nullptr;
};

// An "xn--" label in any letter case needs the full processing although it is plain ASCII, because
// its encoded content has to be validated.
bool needs_uts46(std::string_view domain) {
  for (const char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  for (const std::string_view label : split_on_dots(domain)) {
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      return true;
    }
  }
  return false;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
  std::string ascii;
  if (needs_uts46(domain)) {
    // Opened by the first domain that needs it and shared by later calls.
    static const Uts46 uts46;
    auto mapped = uts46.to_ascii(domain);
    if (!mapped) return std::nullopt;
    ascii = std::move(*mapped);
  } else {
    // Without non-ASCII text and "xn--" labels the processing is ASCII lower-casing.
    ascii = domain;
    for (char& c : ascii) c = ascii_lower(c);
  }
  // The mapping can remove everything: a host of just a soft hyphen becomes empty.
  if (ascii.empty()) return std::nullopt;
  // Checked after decoding and mapping, since both can bring in such characters: "a%2Fb" has
  // become "a/b" by now.
  for (const char c : ascii) {
    if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return ascii;
}

}  // namespace

void append_encoded(std::string& out, unsigned char byte, EncodeSet set) {
  // Controls, DEL and all non-ASCII bytes are encoded in every set. "%" is encoded in none, so
  // escapes already in the input are not encoded twice.
  bool encode = byte <= 0x1F || byte >= 0x7F;
  if (!encode && set != EncodeSet::c0_control) {
    switch (byte) {
      case ' ': case '"': case '<': case '>':
        encode = true;
        break;
      case '`':
        encode = set == EncodeSet::fragment || set == EncodeSet::path || set == EncodeSet::userinfo;
        break;
      case '#':
        encode = set != EncodeSet::fragment;
        break;
      case '\'':
        encode = set == EncodeSet::special_query;
        break;
      case '?': case '^': case '{': case '}':
        encode = set == EncodeSet::path || set == EncodeSet::userinfo;
        break;
      case '/': case ':': case ';': case '=': case '@': case '[': case '\\': case ']': case '|':
        encode = set == EncodeSet::userinfo;
        break;
      default:
        break;
    }
  }
  if (!encode) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  if (is_opaque) {
    std::string out;
    for (const char c : input) {
      if (is_forbidden_host(static_cast<unsigned char>(c))) return std::nullopt;
      append_encoded(out, static_cast<unsigned char>(c), EncodeSet::c0_control);
    }
    return out;
  }
  if (input.empty()) return std::nullopt;
  // Decoding comes first so that escaped letters and digits count as themselves: "ex%41mple" gives
  // "example", and "%31.1" becomes "1.1" and then the address 1.0.0.1.
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return std::nullopt;
  // A name that ends in a number must be a valid IPv4 address; there is no way back to treating it
  // as a domain.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace odl::desktop::url_detail
