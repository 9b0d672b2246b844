// For tests: a desktop with scripted answers that records what it was asked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop.h"

namespace odl::desktop::testing {

// Stands in for the desktop in tests without a window or user: a test sets the answer fields, runs
// the code and then reads the counters and the list of opened addresses. Only links and the
// clipboard are scripted; the other calls give fixed results, such as a cancelled dialog.
class FakeDesktop : public Desktop {
 public:
  void emit(const std::string&, json::Value) override {}
  bool has_main_window() override { return true; }
  bool show_main_window() override { return true; }
  void destroy_main_window() override {}
  Status apply_theme(Theme) override { return ok_status(); }
  Result<std::optional<std::filesystem::path>> run_dialog(const DialogRequest&) override {
    return std::optional<std::filesystem::path>();
  }

  Status open_link(const std::string& url) override {
    // The address is recorded even when the scripted answer is a failure.
    opened.push_back(url);
    return link_answer;
  }
  Result<std::optional<std::vector<std::filesystem::path>>> clipboard_files() override {
    ++clipboard_reads;
    return clipboard_answer;
  }
  // False means the print was not handed over, so by the interface's contract `done` is never
  // called.
  bool print_pdf(PdfPrinted) override { return false; }

  Result<std::optional<SecretBytes>> clipboard_image() override {
    ++image_reads;
    // The script holds a plain string, so failure, no image and image bytes are each converted to
    // the SecretBytes result.
    if (!image_answer.ok()) return fail(image_answer.error());
    if (!image_answer.value()) return std::optional<SecretBytes>();
    const std::string& bytes = *image_answer.value();
    return std::optional<SecretBytes>(SecretBytes(bytes.data(), bytes.size()));
  }

  Status link_answer = ok_status();
  std::vector<std::string> opened;
  Result<std::optional<std::vector<std::filesystem::path>>> clipboard_answer =
      std::optional<std::vector<std::filesystem::path>>();
  int clipboard_reads = 0;
  // The clipboard's image data (nullopt: none).
  Result<std::optional<std::string>> image_answer = std::optional<std::string>();
  int image_reads = 0;
};

}  // namespace odl::desktop::testing
