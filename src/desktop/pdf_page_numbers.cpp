#include "desktop/pdf_page_numbers.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <locale.h>

#include <charconv>
#include <exception>
#include <string>
#include <vector>

#include "desktop/pdf.h"

namespace odl::desktop {
namespace {

constexpr double kFontSize = 8.0;
constexpr double kDigitWidth = 0.556;  // Helvetica's digits, in em
constexpr double kBaseline = 22.6;     // points above the page's lower edge
constexpr const char* kFontName = "/OdlPageNumber";

// Collects the written document in a buffer that is wiped when released.
class SecretPipeline final : public Pipeline {
 public:
  explicit SecretPipeline(SecretBytes& out) : Pipeline("pdf", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t length) override { out_.append(data, length); }
  void finish() override {}

 private:
  SecretBytes& out_;
};

// `value` with `decimals` digits after a point, whatever the process's
// locale: a PDF number never takes a decimal comma.
std::string fixed(double value, int decimals) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, written.ptr);
}

// The C locale for this thread while it lives: the PDF library reads the
// page's real numbers with the C runtime, which under a Russian locale stops
// at the point ("595.276" would read as 595).
class CLocaleScope {
 public:
  CLocaleScope() : c_(::newlocale(LC_ALL_MASK, "C", nullptr)), previous_(c_ ? ::uselocale(c_) : nullptr) {}
  ~CLocaleScope() {
    if (c_ == nullptr) return;
    ::uselocale(previous_);
    ::freelocale(c_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t c_;
  locale_t previous_;
};

std::string number_operators(std::size_t number, const QPDFObjectHandle::Rectangle& box) {
  const std::string digits = std::to_string(number);
  const double width = static_cast<double>(digits.size()) * kDigitWidth * kFontSize;
  const double x = (box.llx + box.urx) / 2 - width / 2;
  const double y = box.lly + kBaseline;
  return std::string("Q q BT ") + kFontName + " " + fixed(kFontSize, 1) + " Tf 0.408 0.412 0.459 rg " + fixed(x, 3) +
         " " + fixed(y, 3) + " Td (" + digits + ") Tj ET Q\n";
}

}  // namespace

Result<SecretBytes> stamp_page_numbers(std::span<const std::uint8_t> pdf) {
  const CLocaleScope c_locale;
  try {
    QPDF document;
    document.setSuppressWarnings(true);
    document.setAttemptRecovery(false);
    document.processMemoryFile("printed", reinterpret_cast<const char*>(pdf.data()), pdf.size());

    QPDFObjectHandle font = document.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
      QPDFPageObjectHelper& page = pages[i];
      const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
      QPDFObjectHandle resources = page.getAttribute("/Resources", true);
      if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
      }
      QPDFObjectHandle fonts = resources.getKey("/Font");
      if (!fonts.isDictionary()) {
        fonts = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
      }
      fonts.replaceKey(kFontName, font);
      page.addPageContents(QPDFObjectHandle::newStream(&document, "q\n"), true);
      page.addPageContents(QPDFObjectHandle::newStream(&document, number_operators(i + 1, box)), false);
    }

    SecretBytes out;
    SecretPipeline pipeline(out);
    QPDFWriter writer(document);
    writer.setOutputPipeline(&pipeline);
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
    return out;
  } catch (const std::exception&) {
    return fail(kIncompletePdfText);
  }
}

}  // namespace odl::desktop
