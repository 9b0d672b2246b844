#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "desktop/dialogs.h"
#include "desktop/gtk/gtk_desktop.h"

namespace odl::desktop::gtk {
namespace {

using DialogResult = Result<std::optional<std::filesystem::path>>;

// The folder of the last path a dialog answered in this run (UI thread only).
std::filesystem::path& last_folder() {
  static std::filesystem::path folder;
  return folder;
}

// Where a dialog starts: the last folder used while it still exists, else the
// user's home folder, as GNOME applications do (GTK's own choice, "Recent",
// leaves "Open" disabled until the user moves to a folder).
std::filesystem::path start_folder() {
  std::error_code error;
  if (!last_folder().empty() && std::filesystem::is_directory(last_folder(), error)) return last_folder();
  return g_get_home_dir();
}

void remember(const std::filesystem::path& chosen, GtkFileChooserAction action) {
  last_folder() = action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? chosen : chosen.parent_path();
}

// The answer of one dialog; a dialog that goes away without a response
// counts as cancelled.
struct Pending {
  DialogDone done;
  bool answered = false;

  void answer(DialogResult result) {
    if (answered) return;
    answered = true;
    done(std::move(result));
  }
};

// "*.pdf" matching in any letter case: "*.[pP][dD][fF]".
std::string pattern_for(const std::string& extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const char lower = g_ascii_tolower(c);
    const char upper = g_ascii_toupper(c);
    if (lower == upper) {
      pattern += c;
    } else {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    }
  }
  return pattern;
}

GtkFileChooserAction action_for(DialogKind kind) {
  switch (kind) {
    case DialogKind::save_file:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case DialogKind::pick_folder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case DialogKind::open_file:
      break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  DialogResult result = std::optional<std::filesystem::path>();
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    gchar* path = file != nullptr ? g_file_get_path(file) : nullptr;
    if (path != nullptr) {
      remember(path, gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)));
      result = std::optional<std::filesystem::path>(std::filesystem::path(path));
    } else {
      result = fail(kNotLocalPathText);
    }
    g_free(path);
    if (file != nullptr) g_object_unref(file);
  }
  pending->answer(std::move(result));
  g_object_unref(dialog);  // the reference run_file_dialog holds until the response
}

void on_gone(gpointer data, GClosure*) {
  auto* pending = static_cast<Pending*>(data);
  pending->answer(std::optional<std::filesystem::path>());
  delete pending;
}

}  // namespace

void run_file_dialog(const DialogRequest& request, DialogDone done) {
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      request.title.c_str(), nullptr, action_for(request.kind), nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_current_folder(chooser, start_folder().c_str());
  if (request.kind == DialogKind::save_file) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.default_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
    }
  }
  for (const FileFilter& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.patterns) {
      gtk_file_filter_add_pattern(gtk_filter, pattern_for(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  g_signal_connect_data(native, "response", G_CALLBACK(on_response),
                        new Pending{std::move(done)}, on_gone, GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace odl::desktop::gtk
