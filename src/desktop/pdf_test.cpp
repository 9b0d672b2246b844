/*
 * Exercises the steps a printed PDF goes through: the scan of its raw bytes for completeness and
 * A4 pages, the size-limited read from disk, the file name rule and the page number stamp. Tables
 * pair a literal input with its exact result, and check() folds a Status into "ok" or its error
 * text so that both fit in one column. The stamping tests start from made_pdf(), pass the output
 * through check() and then reopen it with qpdf, so the raw scan and a real parser must both accept
 * it.
 */
#include "desktop/pdf.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/pdf_page_numbers.h"
#include "desktop/test_pdf.h"
#include "files/test_folder.h"

namespace odl::desktop {
namespace {
namespace fs = std::filesystem;

using files::testing::TestFolder;
using files::testing::write_text;
using testing::made_pdf;

// The span only borrows the characters of `text`, so the string must outlive each use of the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
std::string text_of(const SecretBytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
std::string check(std::string_view pdf) {
  Status status = check_pdf_bytes(bytes_of(pdf));
  return status.ok() ? "ok" : status.error();
}

// Every content stream of `page`, decoded and joined.
std::string page_contents(QPDFPageObjectHelper& page) {
  std::string all;
  // A page's /Contents may be an array of streams, and the wrapping and the number need not share
  // a stream with the drawing. The joined text is the order in which a reader executes them.
  for (QPDFObjectHandle& stream : page.getPageContents()) {
    std::shared_ptr<Buffer> data = stream.getStreamData();
    all.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  return all;
}

TEST(PdfBytes, CompleteA4DocumentsOnly) {
  const std::string tail = "\ntrailer\n%%EOF\n";
  const std::string page = "<< /Type /Page /MediaBox [0 0 595.28 841.89] >>\n";
  // Sizes are differences of corners: [10 20 605.276 861.89] is 595.276 by 841.89 and passes. One
  // wrong box fails the document even beside a good one. Where "x" or "1e3" is skipped, the four
  // numbers left still make an A4 box.
  const std::pair<std::string, std::string> cases[] = {
      {"%PDF-1.4\n" + page + tail, "ok"},
      {"%PDF-1.4\n" + page + "<< /MediaBox [ 0 0 595 842 ] >>" + tail, "ok"},           // within 2 points
      {"%PDF-1.4\n/MediaBox [[10 20 605.276 861.89]" + tail, "ok"},                   // offset origin
      {"%PDF-1.4\n/MediaBox [0 0 597.3 841.89]" + tail, "PDF должен содержать страницы A4"},  // 2.024 wider
      {"%PDF-1.4\n/MediaBox [0 0 612 792]" + tail, "PDF должен содержать страницы A4"},      // Letter
      {"%PDF-1.4\n" + page + "/MediaBox [0 0 612 792]" + tail, "PDF должен содержать страницы A4"},
      {"%PDF-1.4\n/MediaBox [0 0 595.28]" + tail, "PDF должен содержать страницы A4"},
      {"%PDF-1.4\n/MediaBox [0 0 x 595.28 841.89]" + tail, "ok"},  // tokens that are no numbers are skipped
      {"%PDF-1.4\n/MediaBox [0 0 1e3 595.28 841.89]" + tail, "ok"},
      {"%PDF-1.4\n" + page + "/MediaBox 4 0 R" + tail, "Неверный размер страницы PDF"},
      {"%PDF-1.4\n<< /Type /Page >>" + tail, "PDF не содержит страниц A4"},
      {"PDF-1.4\n" + page + tail, "WebKitGTK вернул неполный PDF"},
      {"%PDF-1.4\n" + page, "WebKitGTK вернул неполный PDF"},
      {"%PDF-1.4\n" + page + "%%EOF" + std::string(1023, ' '), "ok"},  // ends on the 1,024th byte from the end
      {"%PDF-1.4\n" + page + "%%EOF" + std::string(1024, ' '), "WebKitGTK вернул неполный PDF"},
      {"%PDF-", "WebKitGTK вернул неполный PDF"},
      {"", "WebKitGTK вернул неполный PDF"},
  };
  // Some cases carry over a thousand trailing spaces, so a failure shows only the first 80
  // characters.
  for (const auto& [pdf, expected] : cases) EXPECT_EQ(check(pdf), expected) << pdf.substr(0, 80);
}

TEST(PdfBytes, PrintedFileIsReadWholeWithinTheLimit) {
  TestFolder folder;
  // Two full chunks and 17 bytes more make the reader join whole chunks and a short last one. The
  // text is no PDF, so reading must not judge the content.
  const std::string content = std::string(kPdfChunkBytes * 2 + 17, 'p');
  write_text(folder.path() / "a.pdf", content);
  Result<SecretBytes> read = read_printed_pdf(folder.path() / "a.pdf");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(text_of(*read), content);
  // The limit is inclusive: a file of exactly that size is read, and one byte less of limit
  // refuses it. The message names 128 MB even for this small limit.
  ASSERT_TRUE(read_printed_pdf(folder.path() / "a.pdf", content.size()).ok());
  EXPECT_EQ(read_printed_pdf(folder.path() / "a.pdf", content.size() - 1).error(),
            "PDF превышает допустимый размер 128 МБ");
  EXPECT_EQ(read_printed_pdf(folder.path() / "missing.pdf").error(), "WebKitGTK не вернул PDF");
  // A directory exists but cannot be read as a file, so it gets a different message from a missing
  // path.
  fs::create_directory(folder.path() / "dir.pdf");
  EXPECT_EQ(read_printed_pdf(folder.path() / "dir.pdf").error(), "Не удалось прочитать PDF");
}

TEST(PdfFileName, ExtensionRules) {
  // Only the last extension is replaced ("a.b.pdfx" becomes "a.b.pdf"), and a PDF extension keeps
  // the letter case it was chosen with.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/out.txt", "/home/u/out.pdf"}, {"/home/u/out.PDF", "/home/u/out.PDF"},
      {"/home/u/out.Pdf", "/home/u/out.Pdf"}, {"/home/u/out", "/home/u/out.pdf"},
      {"/home/u/a.b.pdfx", "/home/u/a.b.pdf"}, {"/home/u/отчёт.pdf", "/home/u/отчёт.pdf"},
  };
  for (const auto& [chosen, written] : cases) EXPECT_EQ(with_pdf_extension(chosen), fs::path(written)) << chosen;
  EXPECT_TRUE(has_pdf_extension("x.pDf"));
  EXPECT_FALSE(has_pdf_extension("x.pdf.txt"));
  EXPECT_FALSE(has_pdf_extension("pdf"));
}

TEST(PdfPageNumbers, EveryPageGetsItsNumberAndStaysA4) {
  const std::string printed = made_pdf(3);
  Result<SecretBytes> stamped = stamp_page_numbers(bytes_of(printed));
  ASSERT_TRUE(stamped.ok()) << stamped.error();
  const std::string out = text_of(*stamped);
  // check() looks for /MediaBox in the raw bytes, so this also fails if page dictionaries end up
  // compressed.
  EXPECT_EQ(check(out), "ok");

  QPDF reread;
  // qpdf reads from this buffer without copying it, so `out` must live as long as `reread`.
  reread.processMemoryFile("stamped", out.data(), out.size());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(reread).getAllPages();
  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string contents = page_contents(pages[i]);
    // The colour searched for below is #686975 divided by 255: 104 gives 0.408, 105 gives 0.412
    // and 117 gives 0.459. The x position is the middle less half a digit: 297.638 - 2.224 =
    // 295.414.
    const std::string number = "(" + std::to_string(i + 1) + ") Tj";
    // This opening save is closed by the "Q" in front of "q BT" below, which keeps the square's
    // blue fill from reaching the number.
    EXPECT_TRUE(contents.starts_with("q\n")) << contents;
    EXPECT_NE(contents.find("0 0 1 rg 10 10 50 50 re f"), std::string::npos) << contents;
    // 8 pt Helvetica digits are 4.448 points wide; the page's middle is 297.638.
    EXPECT_NE(contents.find("Q q BT /OdlPageNumber 8.0 Tf 0.408 0.412 0.459 rg 295.414 22.600 Td " + number),
              std::string::npos)
        << contents;
    // The Tf operator finds its font by name in the page's resources, so the stamp needs this
    // entry as well as the text.
    QPDFObjectHandle font = pages[i].getAttribute("/Resources", false).getKey("/Font").getKey("/OdlPageNumber");
    EXPECT_EQ(font.getKey("/BaseFont").getName(), "/Helvetica");
  }
}

// The process under a locale that writes and reads decimal commas, as GTK
// sets it from a Russian desktop's environment; the C locale again after.
class CommaLocale {
 public:
  // setlocale returns null and changes nothing when the locale is not installed; ok() lets the
  // test report that.
  CommaLocale() : ok_(std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr) {}
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }  // each test process starts in C
  // A copy's destructor would put the C locale back while the first object's scope still needs the
  // comma.
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

TEST(PdfPageNumbers, NumbersAreWrittenAndReadWithAPointUnderACommaLocale) {
  // Declared first, so that making, stamping and checking the document all run under the comma.
  // The destructor also restores the locale when an ASSERT leaves the test early.
  CommaLocale locale;
  ASSERT_TRUE(locale.ok()) << "the ru_RU.UTF-8 locale is missing (scripts/setup generates it)";
  char sample[16];
  std::snprintf(sample, sizeof sample, "%.1f", 8.0);
  ASSERT_STREQ(sample, "8,0");  // the locale does what a Russian desktop's does

  const std::string printed = made_pdf(2);
  Result<SecretBytes> stamped = stamp_page_numbers(bytes_of(printed));
  ASSERT_TRUE(stamped.ok()) << stamped.error();
  const std::string out = text_of(*stamped);
  EXPECT_EQ(check(out), "ok");
  QPDF reread;
  reread.processMemoryFile("stamped", out.data(), out.size());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(reread).getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // With the width cut to 595 the middle would be 297.5 and the number would start at 295.276.
    const std::string contents = page_contents(pages[i]);
    // Centred on the page's real width, 595.276, not on 595.
    EXPECT_NE(contents.find("/OdlPageNumber 8.0 Tf 0.408 0.412 0.459 rg 295.414 22.600 Td (" + std::to_string(i + 1) +
                            ") Tj"),
              std::string::npos)
        << contents;
  }

  // The page check reads a MediaBox's fractions: cut off at the point, each
  // of these would land on the other side of the 2-point tolerance.
  const std::pair<std::string, std::string> boxes[] = {
      {"0 0 597.5 841.89", "PDF должен содержать страницы A4"},
      {"0 0 593.5 841.89", "ok"},
      {"-0.5 +0.25 594.776 842.14", "ok"},
      {"0 0 595.276 843.95", "PDF должен содержать страницы A4"},
  };
  // 597.5 is 2.224 too wide, but cut to 597 it would pass; 593.5 is 1.776 too narrow, but cut to
  // 593 it would fail. The signed box is 594.776 + 0.5 = 595.276 wide and 842.14 - 0.25 = 841.89
  // high.
  for (const auto& [box, expected] : boxes) {
    EXPECT_EQ(check("%PDF-1.4\n/MediaBox [" + box + "]\ntrailer\n%%EOF\n"), expected) << box;
  }
}

TEST(PdfPageNumbers, ADamagedDocumentIsRefusedNotRepaired) {
  const std::string printed = made_pdf(2);
  // qpdf can rebuild a broken cross-reference table by default, which could silently lose pages of
  // a cut file. Dropping 30 bytes removes the closing mark and the table's offset; the last case
  // has both header and %%EOF but no objects.
  const std::string cases[] = {printed.substr(0, printed.size() / 2), printed.substr(0, printed.size() - 30),
                               "%PDF-1.4\nnothing here\n%%EOF\n"};
  for (const std::string& pdf : cases) {
    Result<SecretBytes> stamped = stamp_page_numbers(bytes_of(pdf));
    ASSERT_FALSE(stamped.ok());
    EXPECT_EQ(stamped.error(), "WebKitGTK вернул неполный PDF");
  }
}

}  // namespace
}  // namespace odl::desktop
