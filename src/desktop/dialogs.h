// The native file dialogs that requests show, as the desktop is asked for
// them: title, proposed file name and filters of each.
#pragma once

#include <string>
#include <string_view>

#include "desktop/desktop.h"

namespace odl::desktop {

// A dialog result that is not a local file-system path.
inline constexpr std::string_view kNotLocalPathText = "Выберите локальную папку или файл";

DialogRequest add_attachment_dialog();
// `stored_name`: the attachment's stored file name.
DialogRequest save_attachment_dialog(std::string stored_name);
// `local_date`: today's local date as "YYYY-MM-DD".
DialogRequest backup_dialog(std::string_view local_date);
DialogRequest restore_dialog();
DialogRequest export_dialog();
// `requested_name`: the name the page gave the PDF export.
DialogRequest pdf_dialog(std::string_view requested_name);

// Today's local date as "YYYY-MM-DD".
std::string local_date_today();

// The first 120 characters of `name` with every control character (U+0000
// to U+001F, U+007F to U+009F) and each of < > : " / \ | ? * replaced by "_".
std::string sanitize_pdf_file_name(std::string_view name);

// The file name proposed for a PDF export of `requested_name`: sanitised,
// trimmed, without trailing dots and spaces or one trailing ".pdf", a
// reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9 before the first
// dot) prefixed by "_", "Документ" when nothing is left, then ".pdf".
std::string pdf_file_name(std::string_view requested_name);

}  // namespace odl::desktop
