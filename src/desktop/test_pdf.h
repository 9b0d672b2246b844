// For tests: small real PDF documents, as qpdf writes them.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string>

#include "core/secret.h"

namespace odl::desktop::testing {

inline constexpr const char* kA4Box = "[0 0 595.2756 841.8898]";
inline constexpr const char* kLetterBox = "[0 0 612 792]";

// A document of `pages` pages with the box `box`, each with one blue square.
inline std::string made_pdf(int pages, const char* box = kA4Box) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper helper(pdf);
  for (int i = 0; i < pages; ++i) {
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        std::string("<< /Type /Page /MediaBox ") + box + " /Resources << >> >>"));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "0 0 1 rg 10 10 50 50 re f\n"));
    helper.addPage(QPDFPageObjectHelper(page), false);
  }
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

inline SecretBytes secret_pdf(int pages, const char* box = kA4Box) {
  const std::string pdf = made_pdf(pages, box);
  return SecretBytes(pdf.data(), pdf.size());
}

// The number of pages of `pdf`.
inline std::size_t page_count(const std::string& pdf) {
  QPDF document;
  document.processMemoryFile("pdf", pdf.data(), pdf.size());
  return QPDFPageDocumentHelper(document).getAllPages().size();
}

}  // namespace odl::desktop::testing
