/*
 * Validates rich-text JSON trees and reads plain text out of them. Validation first checks the
 * root type and the compact size, then walks the tree recursively, gathering attachment ids and
 * counting nodes in variables shared by the whole walk; the first broken rule ends it with that
 * rule's message. Text extraction and the content test are lenient: they keep an explicit stack of
 * pending nodes and pass over what they do not recognise, so they also work on trees that
 * validation would refuse.
 */
#include "journal/document.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/errors.h"
#include "files/id.h"
#include "core/calendar_date.h"
#include "core/text.h"
#include "json/json.h"

namespace odl::journal {
namespace {

constexpr std::string_view kBadDocumentText = "Неверный или слишком большой документ";
constexpr std::string_view kTooComplexText = "Документ слишком сложный";
constexpr std::string_view kBadNodeText = "Неверный блок документа";
constexpr std::string_view kUnknownNodeText = "Неизвестный тип блока";
constexpr std::string_view kBadDividerDateText = "Неверная дата разделителя";
constexpr std::string_view kBadDividerText = "Неверный разделитель даты";
constexpr std::string_view kUnsavedAttachmentText = "Вложение не сохранено";
constexpr std::string_view kExternalImageText = "Внешние изображения запрещены";
constexpr std::string_view kBadImageSizeText = "Неверный размер изображения";
constexpr std::string_view kBadImageLayoutText = "Неверное размещение изображения";
constexpr std::string_view kUnknownMarkText = "Неизвестное форматирование";
constexpr std::string_view kBadLinkText = "Допустимы только ссылки https, http и mailto";
constexpr std::string_view kBadHighlightText = "Неверный цвет маркера";

// Compared exactly, including case, so "Paragraph" is refused. Which type may contain which is not
// restricted.
constexpr std::array<std::string_view, 20> kNodeTypes = {
    "doc",       "paragraph", "text",     "heading",    "bulletList",     "orderedList",
    "listItem",  "taskList",  "taskItem", "blockquote", "horizontalRule", "timestampDivider",
    "hardBreak", "codeBlock", "table",    "tableRow",   "tableCell",      "tableHeader",
    "image",     "attachment"};

constexpr std::array<std::string_view, 8> kMarkTypes = {
    "bold", "italic", "strike", "code", "underline", "link", "highlight", "taskLink"};

// Documents carry the name and the hex value is looked up from it; a hex value in place of the
// name is refused.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kHighlightColors = {{
    {"pink", "#f0d3e0"},
    {"green", "#cce9d9"},
    {"yellow", "#f3e5ae"},
    {"lavender", "#e3d9f7"},
}};

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The string value of `key` in `object`, or nullptr when `object` is no
// object, lacks the key or holds something else there.
const std::string* string_member(const json::Value* object, std::string_view key) {
  if (object == nullptr) return nullptr;
  const json::Value* value = object->find(key);
  return value != nullptr && value->is_string() ? &value->as_string() : nullptr;
}

bool is_missing_or_null(const json::Value* value) { return value == nullptr || value->is_null(); }

// Two messages separate a date that does not parse from a divider whose date parses but is badly
// formed: "2024-02-30" gets the first, "2024-3-05" the second.
Status check_divider(const json::Value& node) {
  const std::string* date = string_member(node.find("attrs"), "date");
  if (date == nullptr) return fail(kBadDividerDateText);
  const std::optional<CalendarDate> parsed = parse_calendar_date(*date);
  if (!parsed) return fail(kBadDividerDateText);
  // Formatting the parsed date back and comparing forces one spelling per date. "2024-3-05" has 9
  // characters and would come back as "2024-03-05".
  if (date->size() != 10 || format_calendar_date(*parsed) != *date) {
    return fail(kBadDividerText);
  }
  // The presence of the key is what counts: even a null value is refused.
  if (node.find("content") != nullptr || node.find("text") != nullptr) {
    return fail(kBadDividerText);
  }
  return ok_status();
}

// The JSON value keeps unsigned, signed and floating numbers apart, so each kind is converted to
// double before one common range check. A string such as "50" is refused.
bool is_valid_width(const json::Value& width) {
  double w = 0;
  if (width.is_unsigned()) {
    w = static_cast<double>(width.as_unsigned());
  } else if (width.is_signed()) {
    w = static_cast<double>(width.as_signed());
  } else if (width.is_float()) {
    w = width.as_float();
  } else {
    return false;
  }
  // Above 0, up to and including 100: 0.5 and 100 pass, 0 and 100.01 fail. A NaN already fails the
  // first comparison.
  return w > 0 && std::isfinite(w) && w <= 100;
}

// Serves both node types; `image` switches on the size and layout rules. The order of the checks
// decides which message a node with several errors gets.
Status check_attachment_node(const json::Value& node, bool image, std::vector<std::string>& ids) {
  const json::Value* attrs = node.find("attrs");
  const std::string* id = string_member(attrs, "attachmentId");
  if (id == nullptr) return fail(kUnsavedAttachmentText);
  ODL_TRY(files::validate_id(*id));
  // Added before the later checks, so `ids` can hold entries of a refused document;
  // validate_document hands the list out only on success.
  ids.push_back(*id);

  // `attrs` cannot be null here, because string_member found an id in it.
  const json::Value* src = attrs->find("src");
  if (!is_missing_or_null(src) && !(src->is_string() && src->as_string().empty())) {
    return fail(kExternalImageText);
  }
  if (!image) return ok_status();

  const json::Value* width = attrs->find("widthPercent");
  if (!is_missing_or_null(width) && !is_valid_width(*width)) {
    return fail(kBadImageSizeText);
  }
  const json::Value* layout = attrs->find("layout");
  if (!is_missing_or_null(layout)) {
    if (!layout->is_string()) return fail(kBadImageLayoutText);
    const std::string& l = layout->as_string();
    if (l != "block" && l != "left" && l != "right") return fail(kBadImageLayoutText);
  }
  return ok_status();
}

Status check_mark(const json::Value& mark) {
  const std::string* type = string_member(&mark, "type");
  // A mark that is no object or has no string type gets an empty name, which is not in the list,
  // and so ends with the unknown-mark text.
  const std::string_view name = type != nullptr ? std::string_view(*type) : std::string_view();
  if (!is_one_of(name, kMarkTypes)) return fail(kUnknownMarkText);
  const json::Value* attrs = mark.find("attrs");
  if (name == "link") {
    const std::string* href = string_member(attrs, "href");
    if (!is_allowed_link(href != nullptr ? std::string_view(*href) : std::string_view())) {
      return fail(kBadLinkText);
    }
  } else if (name == "highlight") {
    const std::string* color = string_member(attrs, "color");
    if (color == nullptr || !highlight_color_hex(*color)) return fail(kBadHighlightText);
  }
  return ok_status();
}

// Checks `node` and its subtree. The depth is checked before anything else,
// so the recursion never goes deeper than kMaxDocumentDepth levels.
Status validate_document_node(const json::Value& node, unsigned depth,
                              std::vector<std::string>& ids, std::size_t& counter) {
  // Counted on entry, so the root is node 1 and the 30,001st node is refused. `counter` and `ids`
  // are shared by the whole recursion, while `depth` belongs to one path: the root is 0 and the
  // deepest accepted level is 32.
  ++counter;
  if (depth >= kMaxDocumentDepth || counter > kMaxDocumentNodes) {
    return fail(kTooComplexText);
  }

  const std::string* type = string_member(&node, "type");
  if (type == nullptr) return fail(kBadNodeText);
  if (!is_one_of(*type, kNodeTypes)) return fail(kUnknownNodeText);

  // From here the order is the node's own rules, then its marks, then its children, which makes
  // the reported error the first in document order. Marks or content that are not arrays are
  // passed over.
  if (*type == "timestampDivider") ODL_TRY(check_divider(node));
  if (*type == "image" || *type == "attachment") {
    ODL_TRY(check_attachment_node(node, *type == "image", ids));
  }

  if (const json::Value* marks = node.find("marks"); marks != nullptr && marks->is_array()) {
    for (const json::Value& mark : marks->as_array()) ODL_TRY(check_mark(mark));
  }
  if (const json::Value* content = node.find("content");
      content != nullptr && content->is_array()) {
    for (const json::Value& child : content->as_array()) {
      ODL_TRY(validate_document_node(child, depth + 1, ids, counter));
    }
  }
  return ok_status();
}

}  // namespace

Result<std::vector<std::string>> validate_document(const json::Value& document, std::string* compact) {
  const std::string* type = string_member(&document, "type");
  if (type == nullptr || *type != "doc") return fail(kBadDocumentText);
  // Measuring the rewritten form leaves out white space of the received text. This runs before the
  // depth check, so json::write can meet trees deeper than the limit.
  std::string written = json::write(document);
  if (written.size() > kMaxDocumentBytes) return fail(kBadDocumentText);
  // Filled before the nodes are checked: a caller must not use `compact` unless the result is ok.
  if (compact != nullptr) *compact = std::move(written);
  std::vector<std::string> ids;
  std::size_t counter = 0;
  ODL_TRY(validate_document_node(document, 0, ids, counter));
  return ids;
}

bool is_allowed_link(std::string_view target) {
  if (!target.starts_with("https://") && !target.starts_with("http://") &&
      !target.starts_with("mailto:")) {
    return false;
  }
  // Judged by code point, not by byte: U+0085 (bytes C2 85) is refused while U+00A0 (bytes C2 A0)
  // passes. Text that is not valid UTF-8 fails as well.
  return text::for_each_code_point(target, [](char32_t c) {
    return c != text::kInvalidCodePoint && c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
  });
}

std::optional<std::string_view> highlight_color_hex(std::string_view name) {
  for (const auto& [color, hex] : kHighlightColors) {
    if (color == name) return hex;
  }
  return std::nullopt;
}

void append_divider_date(std::string_view date, std::string& text) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t hyphen = date.find('-', start);
    // For the last piece `hyphen` is npos and substr cuts the oversized count to the end of the
    // string, so that piece is stored before the loop ends. A date without a hyphen gives one
    // piece and comes out unchanged.
    pieces.push_back(date.substr(start, hyphen - start));
    if (hyphen == std::string_view::npos) break;
    start = hyphen + 1;
  }
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    if (piece != pieces.rbegin()) text += '.';
    text.append(*piece);
  }
}

void extract_document_text(const json::Value& node, std::string& text) {
  // Pre-order with a list of pending nodes instead of the call stack: the
  // text of any stored tree can be read, however deep.
  std::vector<const json::Value*> pending{&node};
  while (!pending.empty()) {
    const json::Value& current = *pending.back();
    pending.pop_back();
    if (!current.is_object()) continue;
    const std::string* type = string_member(&current, "type");
    // A divider's date comes before the node's own text, if it has one, and before its children.
    if (type != nullptr && *type == "timestampDivider") {
      if (const std::string* date = string_member(current.find("attrs"), "date")) {
        append_divider_date(*date, text);
        text += ' ';
      }
    }
    if (const std::string* piece = string_member(&current, "text")) {
      text += *piece;
      text += ' ';
    }
    if (const json::Value* content = current.find("content");
        content != nullptr && content->is_array()) {
      const json::Array& children = content->as_array();
      // The last entry pushed is taken first, so children go in backwards to come out in document
      // order. The pointers stay valid because the tree is not changed during the walk.
      for (auto child = children.rbegin(); child != children.rend(); ++child)
        pending.push_back(&*child);
    }
  }
}

// Stops at the first node of one of the three types. Text and images do not count, so a document
// made up of them gives false.
bool document_has_content(const json::Value& node) {
  std::vector<const json::Value*> pending{&node};
  while (!pending.empty()) {
    const json::Value& current = *pending.back();
    pending.pop_back();
    const std::string* type = string_member(&current, "type");
    if (type != nullptr &&
        (*type == "timestampDivider" || *type == "horizontalRule" || *type == "table")) {
      return true;
    }
    if (const json::Value* content = current.find("content");
        content != nullptr && content->is_array()) {
      // Order does not matter for a yes-or-no answer, so the children are pushed as they come.
      for (const json::Value& child : content->as_array()) pending.push_back(&child);
    }
  }
  return false;
}

}  // namespace odl::journal
