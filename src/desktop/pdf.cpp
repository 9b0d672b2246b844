/*
 * Reads a printed PDF into a wiped buffer, checks its bytes for a header, an end marker and A4
 * page boxes, and settles the extension of a file name. The checks scan raw bytes for markers and
 * do not parse PDF objects: check_pdf_bytes cuts the text at each /MediaBox, and check_page_box
 * judges each piece with the help of parse_decimal. No state is kept between calls, and failed
 * reads and checks come back as texts.
 */
#include "desktop/pdf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/text.h"

namespace odl::desktop {
namespace {

constexpr std::string_view kBadPageSizeText = "Неверный размер страницы PDF";
constexpr std::string_view kNotA4Text = "PDF должен содержать страницы A4";
constexpr std::string_view kNoA4PagesText = "PDF не содержит страниц A4";

constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;
// In points, applied to width and height separately: 595 × 842 passes, being 0.276 and 0.11 off.
constexpr double kTolerance = 2.0;
constexpr std::size_t kEofWindow = 1024;

// A decimal number as a whole token: optional sign, digits with at most one
// point, nothing else.
bool parse_decimal(std::string_view token, double& value) {
  std::size_t i = (!token.empty() && (token[0] == '-' || token[0] == '+')) ? 1 : 0;
  bool digits = false;
  bool point = false;
  // Exponents and words such as "inf", which from_chars would take, are refused here: "1e3" stops
  // at the "e".
  for (std::size_t j = i; j < token.size(); ++j) {
    if (token[j] >= '0' && token[j] <= '9') {
      digits = true;
    } else if (token[j] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  // from_chars takes no sign of "+" and reads the point whatever the locale.
  const std::string_view number = token.starts_with('+') ? token.substr(1) : token;
  const auto read = std::from_chars(number.data(), number.data() + number.size(), value);
  return read.ec == std::errc() && read.ptr == number.data() + number.size() && std::isfinite(value);
}

// Whether "%%EOF" ends within the last kEofWindow bytes.
bool ends_with_eof(std::string_view pdf) {
  constexpr std::string_view eof = "%%EOF";
  if (pdf.size() < eof.size()) return false;
  // The windows whose last byte is one of the last kEofWindow bytes, from the end.
  const std::size_t last_start = pdf.size() - eof.size();
  // At most 1,023 bytes may follow the marker. With 2,000 bytes, last_start is 1,995 and 1,024
  // starts are tried; with five bytes, just one.
  const std::size_t windows = std::min(kEofWindow, last_start + 1);
  for (std::size_t k = 0; k < windows; ++k) {
    if (pdf.substr(last_start - k, eof.size()) == eof) return true;
  }
  return false;
}

Status check_page_box(std::string_view piece) {
  const std::size_t close = piece.find(']');
  if (close == std::string_view::npos) return fail(kBadPageSizeText);
  std::string_view box = text::trim_white_space(piece.substr(0, close));
  while (!box.empty() && box.front() == '[') box.remove_prefix(1);
  std::vector<double> numbers;
  for (std::string_view token : text::split_at_white_space(box)) {
    double value = 0;
    if (parse_decimal(token, value)) numbers.push_back(value);
  }
  if (numbers.size() != 4) return fail(kNotA4Text);
  // Differences of corners, so a box need not start at 0: "[10 10 605 852]" is 595 × 842 and
  // passes, while a landscape 842 × 595 fails.
  const double width = numbers[2] - numbers[0];
  const double height = numbers[3] - numbers[1];
  if (std::abs(width - kA4Width) > kTolerance || std::abs(height - kA4Height) > kTolerance) {
    return fail(kNotA4Text);
  }
  return ok_status();
}

}  // namespace

Result<SecretBytes> read_printed_pdf(const std::filesystem::path& path, std::size_t limit) {
  // O_NOFOLLOW makes open fail when the last path component is a symbolic link, which then answers
  // kPdfReadText.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(errno == ENOENT ? kNoPdfText : kPdfReadText);
  SecretBytes bytes;
  SecretBytes chunk(kPdfChunkBytes);
  Result<SecretBytes> outcome = fail(kPdfReadText);
  while (true) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    if (got == 0) {
      outcome = std::move(bytes);
      break;
    }
    // Tested before the append, so bytes never holds more than limit; a file of exactly limit
    // bytes is accepted.
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      outcome = fail(kPdfTooLargeText);
      break;
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return outcome;
}

Status check_pdf_bytes(std::span<const std::uint8_t> bytes) {
  const std::string_view pdf(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!pdf.starts_with("%PDF-") || !ends_with_eof(pdf)) return fail(kIncompletePdfText);

  // Every piece after a "/MediaBox" describes one box. The tokens are ASCII,
  // so reading the bytes as they are finds what a lossy UTF-8 reading would.
  constexpr std::string_view media_box = "/MediaBox";
  std::size_t at = pdf.find(media_box);
  if (at == std::string_view::npos) return fail(kNoA4PagesText);
  while (at != std::string_view::npos) {
    const std::size_t start = at + media_box.size();
    // Ending the piece at the next marker keeps a box without a "]" from borrowing the bracket of
    // a later one.
    const std::size_t next = pdf.find(media_box, start);
    ODL_TRY(check_page_box(pdf.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start)));
    at = next;
  }
  return ok_status();
}

bool has_pdf_extension(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  // The extension includes its dot, so ".pdf" is four bytes. A file named just ".pdf" has no
  // extension by the standard library's rule.
  if (extension.size() != 4) return false;
  std::string lower = extension;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return lower == ".pdf";
}

std::filesystem::path with_pdf_extension(std::filesystem::path path) {
  if (!has_pdf_extension(path)) path.replace_extension("pdf");
  return path;
}

}  // namespace odl::desktop
