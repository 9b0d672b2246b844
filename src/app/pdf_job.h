// The one PDF export in progress, held in the application state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace odl::app {

struct PdfJob {
  std::string operation;                     // the export's id, answered by beginPdfExport
  std::optional<std::filesystem::path> path; // the file to write, once the save dialog returns
  bool printing = false;                     // set when the print has started
};

}  // namespace odl::app
