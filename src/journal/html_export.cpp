/*
 * Turns a stored entry into a folder with one HTML page and decrypted copies of its attachments.
 * The export loads the entry, stages a temporary folder beside the final one, walks the document
 * tree depth first to build the body, writes the page and then moves the folder into place. The
 * walk has a side effect: each image or attachment node also writes its file into the assets
 * folder, so that folder has to exist before rendering starts. Text from the entry passes through
 * escape_html before it reaches the markup, and the first failing node ends the whole export.
 */
#include "journal/html_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "core/errors.h"
#include "db/open_vault.h"
#include "files/id.h"
#include "files/rename.h"
#include "files/save_target.h"
#include "files/temp.h"
#include "files/write.h"
#include "journal/attachment_store.h"
#include "journal/document.h"
#include "journal/entries.h"

namespace odl::journal {
namespace fs = std::filesystem;

// The header's extern declaration gives this constant external linkage; a namespace-scope const
// would otherwise be private to this source file. The container-type on body is what the
// @container rules written by image_figure measure against: without it they would match nothing
// and narrow pages would keep their floats.
const std::string_view kExportStyleSheet =
    "body{max-width:760px;margin:60px auto;padding:0 24px;font:18px/1.7 system-ui;color:#222;"
    "container-type:inline-size}"
    "time{color:#777}"
    "img{max-width:100%;height:auto}"
    ".journal-image{clear:both;margin:22px 0;min-width:min(32px,100%);max-width:100%}"
    ".journal-image img{width:100%;display:block}"
    ".journal-image.left{float:left;margin:0 22px 16px 0}"
    ".journal-image.right{float:right;margin:0 0 16px 22px}"
    "figcaption{font-size:12px;overflow-wrap:anywhere}"
    "table,hr,pre{clear:both}"
    "body{display:flow-root}"
    "table{border-collapse:collapse}"
    "td,th{border:1px solid #bbb;padding:8px}"
    "blockquote{border-left:3px solid #999;padding-left:20px}"
    "pre{white-space:pre-wrap}"
    "a{color:#6653aa}";

namespace {

constexpr std::string_view kBadAttachmentText = "Неверное вложение";
constexpr std::string_view kBadHighlightText = "Неверный цвет маркера";
constexpr std::string_view kBadDividerDateText = "Неверная дата разделителя";
constexpr std::string_view kUnknownBlockText = "Неизвестный блок";
constexpr std::string_view kExportFolderText = "Не удалось создать папку экспорта";
constexpr std::string_view kAssetsFolderText = "Не удалось создать папку вложений";

// Answers null for a node that is not an object, so lookups can be chained over malformed input
// without checks at each step.
const json::Value* member(const json::Value& node, std::string_view key) {
  return node.is_object() ? node.find(key) : nullptr;
}

const json::Value* attr(const json::Value& node, std::string_view key) {
  const json::Value* attrs = member(node, "attrs");
  return attrs != nullptr ? member(*attrs, key) : nullptr;
}

// The view points into the JSON value and is valid only while that value lives. A missing member
// and one of the wrong type both read as empty, so callers that must tell them apart test
// is_string themselves.
std::string_view string_or_empty(const json::Value* value) {
  return value != nullptr && value->is_string() ? std::string_view(value->as_string()) : std::string_view();
}

double as_double(const json::Value& number) {
  if (number.is_float()) return number.as_float();
  if (number.is_unsigned()) return static_cast<double>(number.as_unsigned());
  return static_cast<double>(number.as_signed());
}

// The shortest decimal text that reads back as `value`, never with an exponent.
std::string number_text(double value) {
  // Fixed notation needs at most 309 digits before the point, and the tiniest values stay under
  // 350 characters, so 400 is enough for a finite double. std::to_chars writes no terminator,
  // hence the string is cut at written.ptr.
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, written.ptr);
}

std::string_view extension_of(std::string_view mime) {
  if (mime == "image/jpeg") return "jpg";
  if (mime == "image/webp") return "webp";
  if (mime == "image/png") return "png";
  if (mime == "image/gif") return "gif";
  return "bin";
}

std::string_view tag_of_mark(std::string_view type) {
  if (type == "bold") return "strong";
  if (type == "italic") return "em";
  if (type == "strike") return "s";
  if (type == "underline") return "u";
  if (type == "code") return "code";
  return {};
}

// Gives the element for a plain container block, or an empty view for an unknown type, which the
// caller turns into an error. Only the integers 1 and 2 select h1 and h2; a missing level, 4 or
// the float 2.0 gives h3.
std::string_view tag_of_block(std::string_view type, const json::Value& node) {
  if (type == "paragraph") return "p";
  if (type == "heading") {
    const json::Value* level = attr(node, "level");
    if (level != nullptr && level->is_integer()) {
      // The integer may be held as signed or unsigned, so the accessor that matches the stored
      // form is used.
      const bool one = level->is_unsigned() ? level->as_unsigned() == 1 : level->as_signed() == 1;
      const bool two = level->is_unsigned() ? level->as_unsigned() == 2 : level->as_signed() == 2;
      if (one) return "h1";
      if (two) return "h2";
    }
    return "h3";
  }
  if (type == "bulletList" || type == "taskList") return "ul";
  if (type == "orderedList") return "ol";
  if (type == "listItem" || type == "taskItem") return "li";
  if (type == "blockquote") return "blockquote";
  if (type == "codeBlock") return "pre";
  if (type == "table") return "table";
  if (type == "tableRow") return "tr";
  if (type == "tableCell") return "td";
  if (type == "tableHeader") return "th";
  return {};
}

// The text is escaped once, then each mark wraps the result so far. The first mark is therefore
// innermost: bold followed by link gives <a><strong>x</strong></a>. A link whose address is not
// allowed is dropped and its text kept, whereas an unknown highlight colour fails the export.
Result<std::string> render_text(const json::Value& node) {
  std::string html = escape_html(string_or_empty(member(node, "text")));
  const json::Value* marks = member(node, "marks");
  if (marks == nullptr || !marks->is_array()) return html;
  for (const json::Value& mark : marks->as_array()) {
    const std::string_view type = string_or_empty(member(mark, "type"));
    if (const std::string_view tag = tag_of_mark(type); !tag.empty()) {
      html = "<" + std::string(tag) + ">" + html + "</" + std::string(tag) + ">";
    } else if (type == "link") {
      const std::string_view href = string_or_empty(attr(mark, "href"));
      if (is_allowed_link(href)) {
        html = "<a href=\"" + escape_html(href) + "\" rel=\"noreferrer\">" + html + "</a>";
      }
    } else if (type == "highlight") {
      const std::string_view name = string_or_empty(attr(mark, "color"));
      const std::optional<std::string_view> hex = highlight_color_hex(name);
      if (!hex) return fail(kBadHighlightText);
      html = "<mark data-highlight=\"" + escape_html(name) + "\" style=\"background-color:" +
             std::string(*hex) + ";color:inherit\">" + html + "</mark>";
    }
    // taskLink and any other mark leave the text as it is.
  }
  return html;
}

// Expects `name` to be escaped already and `file` to be a bare file name, since both go into the
// markup unchanged.
std::string image_figure(const json::Value& node, const std::string& file, const std::string& name) {
  const json::Value* width_value = attr(node, "widthPercent");
  const double width = width_value != nullptr && width_value->is_number() ? as_double(*width_value) : 100.0;
  const std::string_view layout_value = string_or_empty(attr(node, "layout"));
  // The value becomes a CSS class, so anything except "left" and "right" falls back to "block".
  const std::string layout = layout_value == "right" || layout_value == "left" ? std::string(layout_value) : "block";
  // A fresh id ties the container rule to this one figure, even when the same picture appears
  // several times in an entry.
  const std::string id = files::new_uuid();

  std::string html;
  if (layout != "block") {
    std::string condition;
    // Full width leaves no room for text beside the figure, so the condition is one that holds at
    // any width. Handling 100 here also keeps the divisor below from reaching zero.
    if (width >= 100) {
      condition = "width >= 0px";
    } else {
      // The float is dropped once the space beside the figure would fall under 202px, and in any
      // case below 234px. At 50 percent this is 202 / 0.5 = 404px; at 10 percent 202 / 0.9 is
      // about 224, so 234 applies.
      const double narrowest = std::max(202.0 / (width / -100.0 + 1.0), 234.0);
      condition = "width < " + number_text(narrowest) + "px";
    }
    const std::string_view margin =
        layout == "left" ? "margin-left:0;margin-right:auto" : "margin-left:auto;margin-right:0";
    // This selector has the same specificity as .journal-image.left and .journal-image.right, and
    // wins because it comes later in the page than the main style sheet.
    html += "<style>@container (" + condition + "){.journal-image[data-image-layout-id=\"" + id +
            "\"]{float:none;" + std::string(margin) + "}}</style>";
  }
  html += "<figure class=\"journal-image " + layout + "\" style=\"width:" + number_text(width) +
          "%\" data-image-layout-id=\"" + id + "\"><img src=\"assets/" + file + "\" alt=\"" + name +
          "\"><figcaption>" + name + "</figcaption></figure>";
  return html;
}

Result<std::string> render_attachment(const json::Value& node, std::string_view type, db::OpenVault& vault,
                                      const fs::path& assets) {
  const json::Value* id = attr(node, "attachmentId");
  if (id == nullptr || !id->is_string()) return fail(kBadAttachmentText);
  ODL_ASSIGN_OR_RETURN(const Attachment row, load_attachment_row(vault, id->as_string()));
  // The id becomes part of a path only after load_attachment_row has accepted it. The file name
  // uses the id and the stored type, not the user's name for the file, so two attachments with
  // equal names do not collide.
  const std::string file = id->as_string() + "." + std::string(extension_of(row.mime));
  ODL_TRY(save_attachment_copy(vault, id->as_string(), assets / file));
  const std::string name = escape_html(row.name);
  if (type == "attachment") {
    return "<p><a download=\"" + name + "\" href=\"assets/" + file + "\">" + name + "</a></p>";
  }
  return image_figure(node, file, name);
}

// The formatter receives the raw date and its result is escaped afterwards: "a-b<-c" is shown as
// c.b&lt;.a, while both attributes keep the original order.
std::string divider(std::string_view date) {
  std::string shown;
  append_divider_date(date, shown);
  const std::string escaped = escape_html(date);
  return "<div data-timestamp-date=\"" + escaped +
         "\" style=\"display:flex;align-items:center;gap:12px;clear:both;margin:20px 0;font:11px "
         "system-ui;color:#50515b\"><time datetime=\"" +
         escaped + "\">" + escape_html(shown) +
         "</time><span style=\"flex:1;border-top:1px solid #c9c9d0\"></span></div>";
}

}  // namespace

// Works in one pass over bytes, so an ampersand that it writes is not escaped again, and
// multi-byte UTF-8 characters pass through untouched. Input that already holds "&amp;" becomes
// "&amp;amp;".
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

Result<std::string> render_document_html(const json::Value& node, db::OpenVault& vault,
                                         const fs::path& assets) {
  const std::string_view type = string_or_empty(member(node, "type"));
  if (type == "text") return render_text(node);
  if (type == "image" || type == "attachment") return render_attachment(node, type, vault, assets);

  std::string children;
  const json::Value* content = member(node, "content");
  if (content != nullptr && content->is_array()) {
    // Children are rendered before the parent's own type is judged. An error inside a child is
    // thus reported ahead of an unknown parent, and it also counts under nodes such as hardBreak,
    // whose rendered children are then discarded.
    for (const json::Value& child : content->as_array()) {
      ODL_ASSIGN_OR_RETURN(const std::string html, render_document_html(child, vault, assets));
      children += html;
    }
  }
  if (type == "doc") return children;
  if (type == "hardBreak") return std::string("<br>");
  if (type == "horizontalRule") return std::string("<hr>");
  if (type == "timestampDivider") {
    const json::Value* date = attr(node, "date");
    if (date == nullptr || !date->is_string()) return fail(kBadDividerDateText);
    return divider(date->as_string());
  }
  const std::string_view tag = tag_of_block(type, node);
  if (tag.empty()) return fail(kUnknownBlockText);
  std::string prefix;
  if (type == "taskItem") {
    const json::Value* checked = attr(node, "checked");
    // Only a boolean true ticks the box; the string "true" or a missing attribute leaves it empty.
    prefix = checked != nullptr && checked->is_bool() && checked->as_bool() ? "\u2611 " : "\u2610 ";
  }
  return "<" + std::string(tag) + ">" + prefix + children + "</" + std::string(tag) + ">";
}

Result<fs::path> export_entry_html(db::OpenVault& vault, std::string_view id, const fs::path& folder) {
  // Loading the entry first means that a bad id is reported before anything on disk is examined or
  // created.
  ODL_ASSIGN_OR_RETURN(const Entry entry, get_entry(vault, id));
  const fs::path target = folder / ("odl-" + entry.date + "-" + files::new_uuid());
  std::error_code error;
  // The error_code overload does not throw: a missing or unreadable path simply counts as no
  // directory.
  if (!fs::is_directory(folder, error)) return fail(kExportFolderText);
  // Never inside the vault folder, where a stray folder could be taken for vault data.
  ODL_TRY(files::check_save_target(vault.vault_dir, target));

  // The staging folder is created inside the destination, so the final move stays within one
  // parent folder.
  RawResult<files::TempDir> created = files::TempDir::create_in(folder);
  if (!created.ok()) return fail(kExportFolderText);
  files::TempDir staged = std::move(created).value();
  const fs::path assets = staged.path() / "assets";
  if (::mkdir(assets.c_str(), 0700) != 0) return fail(kAssetsFolderText);  // private, like its parent

  ODL_ASSIGN_OR_RETURN(const std::string body, render_document_html(entry.document, vault, assets));
  const std::string title = escape_html(entry.title);
  const std::string page =
      "<!doctype html><html lang=\"ru\"><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width\"><meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
      "'none'; img-src 'self'; style-src 'unsafe-inline'\"><title>" +
      title + "</title><style>" + std::string(kExportStyleSheet) + "</style><time>" + escape_html(entry.date) +
      "</time><h1>" + title + "</h1>" + body + "</html>";
  ODL_TRY(files::write_file_atomically(staged.path() / "index.html", page));

  // The name is fresh, so the move never has anything to replace; it refuses to.
  ODL_TRY(files::move_no_replace_with_retry(staged.path(), target));
  // Released only after the move has succeeded; until here `staged` still owns the temporary
  // folder on every early return. The result of the folder sync below is ignored, because the
  // export is already in place.
  staged.release();
  (void)files::sync_folder(folder);
  return target;
}

}  // namespace odl::journal
