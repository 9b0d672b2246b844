/*
 * Reads the copied files in two asynchronous steps: it asks which formats the clipboard offers,
 * and requests the URIs only if a URI list is among them. The caller's callback moves to the heap
 * and is passed along as user data; the GTK callback that ends the chain runs it once and deletes
 * it.
 */
#include "shell/clipboard.h"

#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "desktop/clipboard.h"

namespace odl::shell {
namespace {

using Done = std::function<void(ClipboardFiles)>;

void on_uris(GtkClipboard*, gchar** uris, gpointer data) {
  Done* done = static_cast<Done*>(data);
  // The failure stands unless URIs arrive; the clipboard's content can change between the two
  // requests, which leaves `uris` null.
  ClipboardFiles result = fail(std::string(desktop::kClipboardReadText));
  if (uris != nullptr) {
    std::vector<std::string> list;
    for (gchar** uri = uris; *uri != nullptr; ++uri) list.emplace_back(*uri);
    result = paths_from_uris(list);
  }
  (*done)(std::move(result));
  delete done;
}

void on_targets(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer data) {
  Done* done = static_cast<Done*>(data);
  if (targets == nullptr || !gtk_targets_include_uri(targets, count)) {
    (*done)(std::optional<std::vector<std::filesystem::path>>());
    delete done;
    return;
  }
  gtk_clipboard_request_uris(clipboard, &on_uris, done);
}

}  // namespace

ClipboardFiles paths_from_uris(const std::vector<std::string>& uris) {
  std::vector<std::filesystem::path> paths;
  for (const std::string& uri : uris) {
    char* file = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (file == nullptr) return fail(std::string(desktop::kClipboardReadText));
    paths.emplace_back(file);
    g_free(file);
  }
  return std::optional<std::vector<std::filesystem::path>>(std::move(paths));
}

void read_clipboard_files(std::function<void(ClipboardFiles)> done) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_targets(clipboard, &on_targets, new Done(std::move(done)));
}

}  // namespace odl::shell
