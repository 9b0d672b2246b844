// The PDF export: one entry or task printed by the web view to an A4 PDF file.
//
// Three requests make one export, served before the router's gates, each
// taking the AppState lock only for its checks:
//   beginPdfExport  reserves the one export (the PdfJob) and asks for the
//                   file in a save dialog; answers the operation id, or null;
//   printPdfExport  prints the window, numbers the pages, checks that the
//                   result is a complete A4 PDF and writes it through a
//                   temporary file beside the target; answers true;
//   cancelPdfExport drops the job of that operation; answers true.
// The job is also dropped whenever the open vault is installed or dropped,
// and while a lock request is pending; a print under way then writes
// nothing. The print itself is the desktop's; one runs at a time in the
// process, also after a request stopped waiting for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/registry.h"
#include "app/reply.h"
#include "desktop/desktop.h"
#include "protocol/request.h"

namespace odl::app {

// How long printPdfExport waits for the desktop's print.
inline constexpr std::chrono::milliseconds kPdfPrintWait{60'000};

Reply begin_pdf_export(AppState& state, desktop::Desktop& desktop, const protocol::BeginPdfExport& request);
Reply print_pdf_export(AppState& state, desktop::Desktop& desktop, const protocol::PrintPdfExport& request,
                       std::chrono::milliseconds wait = kPdfPrintWait);
Reply cancel_pdf_export(AppState& state, std::string_view operation);

// Serves the three requests through the router.
void register_pdf_export(Registry& registry, std::chrono::milliseconds wait = kPdfPrintWait);

}  // namespace odl::app
