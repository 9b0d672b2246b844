// The one PDF export in progress, held in the application state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace odl::app {

struct PdfJob {
  std::string operation;                      // the UUID answered by beginPdfExport
  std::optional<std::filesystem::path> path;  // the file to write, once chosen
  bool printing = false;                      // set when the print has started
};

}  // namespace odl::app
