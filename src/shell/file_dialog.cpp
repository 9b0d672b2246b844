/*
 * Shows a native GTK file chooser without blocking and reports the outcome through a callback.
 * show_file_dialog sets up the chooser from the request and gives the callback to the "response"
 * signal in a heap-allocated Pending. on_response turns the answer into a path, an empty optional
 * or a failure, then releases the Pending and the dialog before calling back.
 */
#include "shell/file_dialog.h"

#include <cctype>
#include <utility>

#include "desktop/dialogs.h"

namespace odl::shell {
namespace {

struct Pending {
  std::function<void(DialogResult)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Starts as a success without a path, so every response other than accept is reported as a
  // cancellation.
  DialogResult result = std::optional<std::filesystem::path>();
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    char* path = file != nullptr ? g_file_get_path(file) : nullptr;
    // GIO returns no path for a file that has no local one, which becomes a failure rather than a
    // cancellation.
    if (path != nullptr) {
      result = std::optional<std::filesystem::path>(std::filesystem::path(path));
    } else {
      result = fail(std::string(desktop::kNotLocalPathText));
    }
    g_free(path);
    if (file != nullptr) g_object_unref(file);
  }
  // The callback is moved out so that it survives the delete, and it runs last, when nothing of
  // this dialog is still needed.
  std::function<void(DialogResult)> done = std::move(pending->done);
  delete pending;
  g_object_unref(dialog);
  done(std::move(result));
}

}  // namespace

std::string extension_glob(std::string_view extension) {
  std::string glob = "*.";
  for (char c : extension) {
    // std::isalpha is undefined for negative values, which a plain char may hold for non-ASCII
    // bytes.
    auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(u));
      glob += static_cast<char>(std::toupper(u));
      glob += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      glob += '\\';
      glob += c;
    } else {
      glob += c;
    }
  }
  return glob;
}

void show_file_dialog(const app::DialogRequest& request, std::function<void(DialogResult)> done) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "Открыть";
  switch (request.kind) {
    case app::DialogKind::open_file:
      break;
    case app::DialogKind::save_file:
      action = GTK_FILE_CHOOSER_ACTION_SAVE;
      accept = "Сохранить";
      break;
    case app::DialogKind::pick_folder:
      action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
      accept = "Выбрать";
      break;
  }
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), nullptr, action, accept, "Отмена");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, FALSE);  // a remote choice is refused with its own text
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.default_name.empty()) gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
  }
  for (const app::FileFilter& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& pattern : filter.patterns) {
      gtk_file_filter_add_pattern(gtk_filter, extension_glob(pattern).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
  // The reference from gtk_file_chooser_native_new is kept past this function and dropped in
  // on_response; releasing it here would destroy the dialog while it is open.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace odl::shell
