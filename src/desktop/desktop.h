// What the back end needs of the desktop it runs on.
//
// The router and the idle monitor reach the window, the web view, the file
// dialogs, the clipboard and the default URL handler only through this
// interface. The GTK shell implements it for the real application (posting
// each call to the UI thread and waiting for its result); the headless host
// implements it with scripted answers for tests.
//
// Every method may be called from any thread, and any number of them at
// once; Application::setup calls has_main_window and apply_theme on the
// thread that runs it, which in the shell is the UI thread, so these two must
// not wait for the UI thread when called on it. Methods that wait (dialogs,
// links, the clipboard) wait as long as the desktop takes, without a time
// limit, unless noted.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/secret.h"
#include "json/value.h"
#include "protocol/preferences.h"

namespace odl::desktop {

// Theme::dark or Theme::light, the same type the appearance record carries.
using Theme = protocol::Theme;

struct FileFilter {
  std::string name;                   // shown to the user, e.g. "Резервная копия odl."
  std::vector<std::string> patterns;  // extensions without the dot, e.g. {"odlbackup"}
};

enum class DialogKind { open_file, save_file, pick_folder };

struct DialogRequest {
  DialogKind kind = DialogKind::open_file;
  std::string title;
  std::string default_name;          // save dialogs: the proposed file name
  std::vector<FileFilter> filters;   // empty: any file
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Sends an event to the page. Fire and forget: never waits for the UI
  // thread (the idle monitor emits while holding the Monitor lock), never
  // fails visibly; events keep their order with each other and with replies.
  virtual void emit(const std::string& event, json::Value payload) = 0;

  // Whether the window "main" exists (it is gone once destroyed).
  virtual bool has_main_window() = 0;
  // Shows and focuses the window "main". False when the window is missing.
  virtual bool show_main_window() = 0;
  // Destroys the window "main", which ends the application.
  virtual void destroy_main_window() = 0;

  // Applies the theme to the window, its background and the web view's
  // colour scheme. The failure text is the desktop's own description.
  virtual Status apply_theme(Theme theme) = 0;

  // Shows a native file dialog and waits for the user. nullopt: cancelled.
  // A choice that is not a local path fails with the text the router shows.
  virtual Result<std::optional<std::filesystem::path>> run_dialog(const DialogRequest& request) = 0;

  // Opens an address with the user's default handler.
  virtual Status open_link(const std::string& url) = 0;

  // The clipboard's file list (copied files), or nullopt when the clipboard
  // holds none. Failures carry the texts of the clipboard operation.
  virtual Result<std::optional<std::vector<std::filesystem::path>>> clipboard_files() = 0;

  // The picture on the clipboard as image data (a screenshot, a copied
  // picture), asked for when the clipboard holds no file list: the bytes of
  // one image as the clipboard offers it, or nullopt when it offers none.
  // Failures carry the texts of the clipboard operation. A desktop without
  // such a clipboard has none.
  virtual Result<std::optional<SecretBytes>> clipboard_image() { return std::optional<SecretBytes>(); }

  // Prints the page of the window "main" to PDF (A4 portrait, 18 mm
  // margins, backgrounds, no headers or footers) without waiting: `done`
  // gets the document or the failure text once, later, on any thread; a
  // `done` dropped uncalled counts as no answer. False when the print could
  // not be handed over, and `done` is then never called.
  using PdfPrinted = std::function<void(Result<SecretBytes>)>;
  virtual bool print_pdf(PdfPrinted done) = 0;
};

}  // namespace odl::desktop
