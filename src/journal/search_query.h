// The full-text query of the entry list, built from what the user typed.
//
// The answer is bound to the statement as one parameter; it is never part of
// the statement's text.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "core/result.h"

namespace odl::journal {

// A longer query is refused.
inline constexpr std::size_t kMaxSearchQueryBytes = 500;
// Terms after these many are ignored.
inline constexpr std::size_t kMaxSearchTerms = 16;

// Splits `query` at White_Space characters into terms and turns each into a
// quoted prefix phrase of the full-text query language (inner double quotes
// doubled, then `"…"*`), joined with " AND ". A term that holds no letter or
// digit (a dash, a lone quote) would match nothing and empty the whole
// result, so it is left out; so are the terms after the first 16 that remain.
// An empty answer means: search nothing, list everything.
// Failure: "Неверные параметры поиска" for a query over 500 bytes.
Result<std::string> build_search_query(std::string_view query);

// The joining of build_search_query on its own, for the other full-text
// indexes that use the same tokenizer: the prefix phrases of the terms of
// `text` that hold a word, at most `max_terms` of them, joined with " AND ".
std::string join_prefix_phrases(std::string_view text,
                                std::size_t max_terms = std::numeric_limits<std::size_t>::max());

// Whether the entries' full-text tokenizer (unicode61) finds a word in
// `term`: it holds a letter (L*), a number (N*) or a private-use character
// (Co) by the Unicode 6.1 tables, or a code point that those leave unassigned.
bool term_has_token(std::string_view term);

}  // namespace odl::journal
