// Exporting one diary entry as a standalone, unencrypted HTML folder that any
// browser opens without the application: "index.html" (the title, the date
// and the rich text, with an inline style sheet and a content-security
// policy that allows nothing but its own pictures) and "assets" (decrypted
// copies of the pictures and files the entry refers to).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/value.h"

namespace odl::db {
struct OpenVault;
}

namespace odl::journal {

// The page's style sheet, 656 bytes.
extern const std::string_view kExportStyleSheet;

// "&", "<", ">", '"' and "'" written as entities, in that order.
std::string escape_html(std::string_view text);

// The HTML of `node` and its subtree. Each picture or file it names is
// decrypted into `assets` as the attachment id + "." + the extension of its
// type ("jpg", "webp", "png", "gif", otherwise "bin") as it is met. Texts:
// "Неверное вложение", "Неверный цвет маркера", "Неверная дата
// разделителя", "Неизвестный блок", and those of the attachment copy.
Result<std::string> render_document_html(const json::Value& node, db::OpenVault& vault,
                                         const std::filesystem::path& assets);

// Writes entry `id` into a new folder "odl-" + its date + "-" + a fresh UUID
// inside `folder` and answers that folder's path. The folder is staged under
// a temporary name and moved into place only once complete: on any failure
// nothing is left in `folder`. Texts: those of get_entry; "Не удалось
// создать папку экспорта" (also for a folder that does not exist); the
// input/output text when `folder` lies inside the vault; "Не удалось создать
// папку вложений"; those of the rendering, of writing the page and of the
// move.
Result<std::filesystem::path> export_entry_html(db::OpenVault& vault, std::string_view id,
                                                const std::filesystem::path& folder);

}  // namespace odl::journal
