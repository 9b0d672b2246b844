// Printing a web view to PDF with WebKitGTK.
//
// The print goes to GTK's "print to file" printer, found among the printers
// by its back end (its name is translated), into a file in a private
// temporary folder: A4 portrait, 18 mm margins, scale 1, backgrounds
// printed; GTK prints no headers or footers. While it prints, the view's
// own background is opaque white. The file is read back in 64 KiB chunks
// (at most 128 MiB), overwritten with zeros and removed with its folder.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "desktop/desktop.h"

namespace odl::shell {

inline constexpr std::string_view kPrintUnavailableText = "Печать PDF недоступна в этой версии WebKitGTK";
inline constexpr std::string_view kPrintFailedText = "Не удалось сформировать PDF";

// Starts printing `view` and returns at once; `done` gets the bytes or the
// failure text once, later, on the UI thread. UI thread only.
void print_view_to_pdf(WebKitWebView* view, desktop::Desktop::PdfPrinted done);

}  // namespace odl::shell
