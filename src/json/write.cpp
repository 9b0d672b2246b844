#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.h"
#include "json/json.h"

namespace odl::json {

namespace {

// The text being written. Replies may carry secrets (recovery keys,
// attachment previews, copied images), and a std::string that grows by
// itself frees its earlier buffers as they are; this one grows by hand and
// wipes every buffer it leaves behind. The finished text is the caller's to
// wipe.
class Out {
 public:
  Out& operator+=(char c) {
    make_room(1);
    text_.push_back(c);
    return *this;
  }
  Out& operator+=(std::string_view piece) { return append(piece); }
  Out& append(std::string_view piece) {
    make_room(piece.size());
    text_.append(piece);
    return *this;
  }
  Out& append(const char* data, std::size_t size) { return append(std::string_view(data, size)); }
  Out& append(const char* begin, const char* end) {
    return append(std::string_view(begin, static_cast<std::size_t>(end - begin)));
  }
  Out& append(std::string_view piece, std::size_t at, std::size_t size) {
    return append(piece.substr(at, size));
  }
  Out& append(std::size_t count, char c) {
    make_room(count);
    text_.append(count, c);
    return *this;
  }

  std::string take() { return std::move(text_); }

 private:
  void make_room(std::size_t more) {
    if (text_.capacity() - text_.size() >= more) return;
    std::string bigger;
    bigger.reserve(std::max(text_.capacity() * 2, text_.size() + more));
    bigger.append(text_);
    wipe(text_);
    text_ = std::move(bigger);
  }

  std::string text_;
};

void write_string(Out& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s, plain, s.size() - plain);
  out += '"';
}

// The shortest digits that read back to `d`, laid out as plain decimal for
// magnitudes from 1e-5 up to below 1e16 (whole values get ".0") and as
// d.ddde±x otherwise.
void write_float(Out& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));  // [-]d[.ddd]e(+|-)xx
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  const auto e = s.find('e');
  char digits[24];
  int n = 0;
  for (char c : s.substr(0, e)) {
    if (c != '.') digits[n++] = c;
  }
  std::string_view exponent = s.substr(e + 1);
  if (exponent.front() == '+') exponent.remove_prefix(1);
  int exp10 = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), exp10);

  const int k = exp10 + 1;  // d = 0.d1..dn * 10^k
  if (0 < k && k <= 16) {
    if (n <= k) {
      out.append(digits, static_cast<std::size_t>(n));
      out.append(static_cast<std::size_t>(k - n), '0');
      out += ".0";
    } else {
      out.append(digits, static_cast<std::size_t>(k));
      out += '.';
      out.append(digits + k, static_cast<std::size_t>(n - k));
    }
  } else if (-5 < k && k <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-k), '0');
    out.append(digits, static_cast<std::size_t>(n));
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out += 'e';
    out += std::to_string(k - 1);
  }
}

template <class I>
void write_integer(Out& out, I i) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, r.ptr);
}

void write_scalar(Out& out, const Value& v) {
  switch (v.kind()) {
    case Kind::null: out += "null"; break;
    case Kind::boolean: out += v.as_bool() ? "true" : "false"; break;
    case Kind::unsigned_integer: write_integer(out, v.as_unsigned()); break;
    case Kind::signed_integer: write_integer(out, v.as_signed()); break;
    case Kind::floating: write_float(out, v.as_float()); break;
    case Kind::string: write_string(out, v.as_string()); break;
    case Kind::array:
    case Kind::object: break;  // containers are written by the caller
  }
}

}  // namespace

std::string write(const Value& value) {
  Out out;
  // The containers being written and the index of their next item.
  struct Open {
    const Value* container;
    std::size_t next;
  };
  std::vector<Open> open;
  auto start = [&](const Value& v) {
    if (v.is_array()) {
      out += '[';
      open.push_back({&v, 0});
    } else if (v.is_object()) {
      out += '{';
      open.push_back({&v, 0});
    } else {
      write_scalar(out, v);
    }
  };
  start(value);
  while (!open.empty()) {
    const Value& container = *open.back().container;
    const std::size_t i = open.back().next++;
    if (container.is_array()) {
      const Array& items = container.as_array();
      if (i == items.size()) {
        out += ']';
        open.pop_back();
        continue;
      }
      if (i > 0) out += ',';
      start(items[i]);
    } else {
      const Object& members = container.as_object();
      if (i == members.size()) {
        out += '}';
        open.pop_back();
        continue;
      }
      if (i > 0) out += ',';
      write_string(out, members[i].first);
      out += ':';
      start(members[i].second);
    }
  }
  return out.take();
}

}  // namespace odl::json
