// The PDF export's handling of printed bytes: reading the printed file,
// checking that it is a complete A4 document, and the file name rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.h"
#include "core/secret.h"

namespace odl::desktop {

inline constexpr std::size_t kPdfChunkBytes = 65'536;
inline constexpr std::size_t kMaxPdfBytes = 134'217'728;  // 128 MiB

inline constexpr std::string_view kPdfCancelledText = "Экспорт PDF отменён";
inline constexpr std::string_view kNoPdfText = "WebKitGTK не вернул PDF";
inline constexpr std::string_view kPdfReadText = "Не удалось прочитать PDF";
inline constexpr std::string_view kPdfTooLargeText = "PDF превышает допустимый размер 128 МБ";
inline constexpr std::string_view kIncompletePdfText = "WebKitGTK вернул неполный PDF";

// The whole file `path`, read in chunks of kPdfChunkBytes into a buffer
// that is wiped when released. Texts: kNoPdfText when there is no such
// file, kPdfReadText when it cannot be read, kPdfTooLargeText when it holds
// more than `limit` bytes.
Result<SecretBytes> read_printed_pdf(const std::filesystem::path& path, std::size_t limit = kMaxPdfBytes);

// Whether `bytes` look like a whole PDF of A4 pages: they begin with
// "%PDF-", the last "%%EOF" ends within the last 1,024 bytes, and every
// page's /MediaBox is 595.276 × 841.89 points (±2). Texts: kIncompletePdfText,
// "Неверный размер страницы PDF", "PDF должен содержать страницы A4", "PDF
// не содержит страниц A4".
Status check_pdf_bytes(std::span<const std::uint8_t> bytes);

// Whether the extension of `path` is "pdf" in any letter case.
bool has_pdf_extension(const std::filesystem::path& path);

// `path` with its extension replaced by ".pdf" (added when it has none),
// unless it already is "pdf" in some letter case.
std::filesystem::path with_pdf_extension(std::filesystem::path path);

}  // namespace odl::desktop
