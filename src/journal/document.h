// The rich-text document of diary entries and task descriptions: the rules
// every document passes, and the plain text read out of it.
//
// A document is a JSON tree of nodes; a node is an object with "type" and,
// as it needs them, "attrs", "content" (the children), "marks" and "text".
// The root is a "doc" node. Everything here is a pure function of its
// arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/value.h"

namespace odl::journal {

// The document written as compact JSON may take at most this many bytes.
inline constexpr std::size_t kMaxDocumentBytes = 4'194'304;
// Nodes at this depth or deeper are refused (the root has depth 0).
inline constexpr unsigned kMaxDocumentDepth = 33;
// At most this many nodes, the root included.
inline constexpr std::size_t kMaxDocumentNodes = 30'000;

// The full check of a document. Answers the attachment ids that its "image"
// and "attachment" nodes name, in document order, as written, duplicates
// kept; or the text of the first rule it breaks.
// When `compact` is given, it receives the compact JSON text that was
// measured against the limit (the form the journal stores).
Result<std::vector<std::string>> validate_document(const json::Value& document,
                                                   std::string* compact = nullptr);

// Whether a link target is allowed: it begins with "https://", "http://" or
// "mailto:" and holds no control character (below U+0020, or U+007F to U+009F).
bool is_allowed_link(std::string_view target);

// The colour of a highlight name ("pink", "green", "yellow", "lavender"),
// as "#rrggbb".
std::optional<std::string_view> highlight_color_hex(std::string_view name);

// Appends a divider's date as it is shown: the pieces between "-" in reverse
// order, joined with "." ("2024-03-05" gives "05.03.2024").
void append_divider_date(std::string_view date, std::string& text);

// Appends the plain text of `node` and its subtree to `text`, in document
// order, each piece followed by one space: every string "text", and the date
// of every "timestampDivider" written day.month.year. Nothing is trimmed;
// two text nodes of one word give two words.
void extract_document_text(const json::Value& node, std::string& text);

// Whether `node` or a node below it is a "timestampDivider", a
// "horizontalRule" or a "table".
bool document_has_content(const json::Value& node);

}  // namespace odl::journal
