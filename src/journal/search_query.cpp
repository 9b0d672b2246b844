#include "journal/search_query.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <vector>

#include "core/text.h"

namespace odl::journal {

namespace {

// Whether the tokenizer takes `c` as a word character. Its tables are those
// of Unicode 6.1: letters (L*), numbers (N*) and private use (Co) are word
// characters, and so is every code point that was unassigned there (Cn,
// the noncharacters included). The
// diacritics it also takes inside a word never begin one, so they do not
// count here.
bool is_word_char(char32_t c) {
  // An ill-formed sequence and the two last code points of the first plane
  // are read as U+FFFD, a symbol.
  if (c == text::kInvalidCodePoint || c == 0xFFFE || c == 0xFFFF) return false;
  // Characters whose category has changed since.
  if (c == 0x1885 || c == 0x1886) return true;  // letters then, marks now
  if ((c >= 0x19B0 && c <= 0x19C0) || c == 0x19C8 || c == 0x19C9 || c == 0x1CF2 || c == 0x1CF3) {
    return false;  // marks then, letters now
  }
  const auto code_point = static_cast<UChar32>(c);
  UVersionInfo age{};
  u_charAge(code_point, age);
  const bool assigned_in_6_1 = age[0] != 0 && (age[0] < 6 || (age[0] == 6 && age[1] <= 1));
  if (!assigned_in_6_1) return true;
  constexpr std::uint32_t kWordCategories = U_GC_L_MASK | U_GC_N_MASK | U_GC_CO_MASK | U_GC_CN_MASK;
  return (U_GET_GC_MASK(code_point) & kWordCategories) != 0;
}

}  // namespace

bool term_has_token(std::string_view term) {
  return !text::for_each_code_point(term, [](char32_t c) { return !is_word_char(c); });
}

std::string join_prefix_phrases(std::string_view text, std::size_t max_terms) {
  std::string joined;
  std::size_t terms = 0;
  for (std::string_view term : text::split_at_white_space(text)) {
    if (!term_has_token(term)) continue;
    if (terms == max_terms) break;
    if (terms++ > 0) joined += " AND ";
    joined += '"';
    for (char c : term) {
      if (c == '"') joined += '"';
      joined += c;
    }
    joined += "\"*";
  }
  return joined;
}

Result<std::string> build_search_query(std::string_view query) {
  if (query.size() > kMaxSearchQueryBytes) return fail("Неверные параметры поиска");
  return join_prefix_phrases(query, kMaxSearchTerms);
}

}  // namespace odl::journal
