/*
 * Builds the requests for the native file dialogs and the file names they propose. Most requests
 * are fixed texts; the PDF one passes the page's name through sanitising, trimming and a check for
 * reserved names before the extension is added. The name is handled as UTF-8 bytes but limited by
 * characters, so the loop tells lead bytes from continuation bytes.
 */
#include "desktop/dialogs.h"

#include <cstdint>
#include <ctime>
#include <utility>

#include "core/text.h"

namespace odl::desktop {
namespace {


FileFilter backup_filter() { return FileFilter{"Копия odl.", {"odlbackup"}}; }

constexpr std::size_t kMaxPdfNameCharacters = 120;

// UTF-8 continuation bytes have the form 10xxxxxx, so the mask keeps the top two bits.
bool is_continuation(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The whole stem must match, without regard to ASCII case: "lpt1" is reserved, while "COM0" and
// "LPT10" are not.
bool is_reserved_device_name(std::string_view stem) {
  std::string upper(stem);
  for (char& c : upper) c = ascii_upper(c);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

DialogRequest add_attachment_dialog() {
  return DialogRequest{DialogKind::open_file, "Добавить фото или файл · до 25 МБ", "", {}};
}

DialogRequest save_attachment_dialog(std::string stored_name) {
  return DialogRequest{DialogKind::save_file, "Сохранить расшифрованное вложение",
                       std::move(stored_name), {}};
}

DialogRequest backup_dialog(std::string_view local_date) {
  return DialogRequest{DialogKind::save_file, "Зашифрованная резервная копия",
                       "odl-" + std::string(local_date) + ".odlbackup", {backup_filter()}};
}

DialogRequest restore_dialog() {
  return DialogRequest{DialogKind::open_file, "Восстановить зашифрованную копию", "",
                       {backup_filter()}};
}

DialogRequest export_dialog() {
  return DialogRequest{DialogKind::pick_folder, "Папка для открытого HTML и вложений", "", {}};
}

DialogRequest pdf_dialog(std::string_view requested_name) {
  return DialogRequest{DialogKind::save_file, "Сохранить PDF", pdf_file_name(requested_name),
                       {FileFilter{"PDF", {"pdf"}}}};
}

std::string local_date_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The date takes 10 characters and a terminator; strftime returns the length without the
  // terminator.
  char text[16];
  const std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return std::string(text, size);
}

std::string sanitize_pdf_file_name(std::string_view name) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // Continuation bytes are copied uncounted, so the limit cannot split a character.
    if (is_continuation(c)) {
      out.push_back(c);
      continue;
    }
    // The lead byte of character 121 finds the counter at 120 and ends the loop, when character
    // 120 is already complete.
    if (characters++ == kMaxPdfNameCharacters) break;
    const auto byte = static_cast<std::uint8_t>(c);
    // U+0080 to U+009F are encoded as C2 80 to C2 9F. Both bytes must go together, or the second
    // would be left behind the "_" as a stray continuation byte.
    const bool c1_control = byte == 0xC2 && i + 1 < name.size() &&
                            static_cast<std::uint8_t>(name[i + 1]) >= 0x80 &&
                            static_cast<std::uint8_t>(name[i + 1]) <= 0x9F;
    if (c1_control) {
      out.push_back('_');
      ++i;  // the second byte of the control character
      continue;
    }
    switch (c) {
      case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        out.push_back('_');
        break;
      default:
        out.push_back(byte <= 0x1F || byte == 0x7F ? '_' : c);
    }
  }
  return out;
}

std::string pdf_file_name(std::string_view requested_name) {
  const std::string sanitized = sanitize_pdf_file_name(requested_name);
  // `name` is a view into `sanitized`, which must stay alive until the result is built.
  std::string_view name = text::trim_white_space(sanitized);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  if (name.ends_with(".pdf")) name.remove_suffix(4);
  // Without a dot, find gives npos and the stem is the whole name. For "lpt1.notes" the stem is
  // "lpt1", and the result is "_lpt1.notes.pdf".
  const std::string_view stem = name.substr(0, name.find('.'));
  const std::string prefix = is_reserved_device_name(stem) ? "_" : "";
  const std::string body = name.empty() ? std::string("Документ") : std::string(name);
  return prefix + body + ".pdf";
}

}  // namespace odl::desktop
