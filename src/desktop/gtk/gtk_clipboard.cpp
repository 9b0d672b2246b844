/*
 * Reads copied files or a picture from the GTK clipboard without blocking, and hands the result to
 * a callback once. Each read runs in two steps: ask which targets the clipboard offers, then
 * request the best one. A timer started beforehand answers "busy" if this takes too long. Timer
 * and callbacks share one request through heap-allocated shared_ptr holders, as GTK passes only a
 * raw pointer; each callback takes its holder back and either frees it or passes it to the next
 * step. GTK must be called on the thread that runs its main loop.
 */
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

#include "desktop/clipboard.h"
#include "desktop/gtk/gtk_desktop.h"

namespace odl::desktop::gtk {
namespace {

constexpr const char* kUriList = "text/uri-list";
constexpr const char* kGnomeCopiedFiles = "x-special/gnome-copied-files";

// A URI names a local file when it is a file: URI without a host, or with
// this machine's.
std::optional<std::filesystem::path> local_path(const char* uri) {
  gchar* host = nullptr;
  gchar* name = g_filename_from_uri(uri, &host, nullptr);
  const bool local = name != nullptr &&
                     (host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0 ||
                      g_strcmp0(host, g_get_host_name()) == 0);
  std::optional<std::filesystem::path> path;
  // The path copies the name, which is freed just below. Both strings are freed whether or not the
  // URI was accepted, and g_free ignores null.
  if (local) path = std::filesystem::path(name);
  g_free(name);
  g_free(host);
  return path;
}

// One request to the clipboard. The timer and each pending clipboard
// callback hold a reference; the first of them to finish answers.
template <class T>
struct Pending {
  std::function<void(T)> done;
  guint timer = 0;
  bool answered = false;

  // `answered` is set before `done` runs, so a late reply or a nested call does nothing. Removing
  // the timer also deletes the timer's reference to this request, so the caller must hold a
  // reference of its own during the call.
  void answer(T value) {
    if (answered) return;
    answered = true;
    if (timer != 0) g_source_remove(timer);
    timer = 0;
    done(std::move(value));
  }
};
using Request = Pending<ClipboardFiles>;
using Holder = std::shared_ptr<Request>;

void on_contents(GtkClipboard*, GtkSelectionData* data, gpointer user_data) {
  // Takes back the holder allocated for GTK, so each return below frees it.
  const std::unique_ptr<Holder> request(static_cast<Holder*>(user_data));
  if ((*request)->answered) return;
  // A negative length means the contents could not be fetched. Zero is a valid, empty list here
  // and goes on to the parser.
  const gint length = data != nullptr ? gtk_selection_data_get_length(data) : -1;
  if (length < 0) {
    (*request)->answer(fail(kClipboardReadText));
    return;
  }
  // The parser needs the target's name because the two formats differ in their first line.
  // gdk_atom_name allocates the string, hence the g_free.
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
  (*request)->answer(paths_from_file_list(
      std::string_view(bytes != nullptr ? bytes : "", static_cast<std::size_t>(length)),
      target != nullptr ? target : ""));
  g_free(target);
}

void on_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer user_data) {
  std::unique_ptr<Holder> request(static_cast<Holder*>(user_data));
  if ((*request)->answered) return;
  GdkAtom chosen = GDK_NONE;
  // The outer loop runs over the wanted types, so the URI list wins wherever it stands among the
  // offered ones. Atoms are interned, so comparing them compares the names.
  for (const char* wanted : {kUriList, kGnomeCopiedFiles}) {
    const GdkAtom atom = gdk_atom_intern_static_string(wanted);
    for (gint i = 0; atoms != nullptr && i < count && chosen == GDK_NONE; ++i) {
      if (atoms[i] == atom) chosen = atom;
    }
    if (chosen != GDK_NONE) break;
  }
  if (chosen == GDK_NONE) {
    (*request)->answer(std::optional<std::vector<std::filesystem::path>>());
    return;
  }
  // release() hands the holder to on_contents. Keeping it here as well would free it twice.
  gtk_clipboard_request_contents(clipboard, chosen, on_contents, request.release());
}

template <class T>
gboolean on_timeout(gpointer user_data) {
  // The holder belongs to the timer source, which keeps it until this function has returned, so
  // the reference stays valid during the answer.
  Pending<T>& request = **static_cast<std::shared_ptr<Pending<T>>*>(user_data);
  request.timer = 0;  // this source ends as it returns
  request.answer(fail(kClipboardBusyText));
  return G_SOURCE_REMOVE;
}

template <class T>
void delete_holder(gpointer user_data) {
  delete static_cast<std::shared_ptr<Pending<T>>*>(user_data);
}

// Starts `request`'s timer: busy after `timeout` without an answer.
template <class T>
void start_timer(const std::shared_ptr<Pending<T>>& request, std::chrono::milliseconds timeout) {
  // The timer gets its own holder. GLib calls delete_holder when the source ends, whether it fired
  // or was removed by an answer.
  request->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(timeout.count()), on_timeout<T>,
                                      new std::shared_ptr<Pending<T>>(request), delete_holder<T>);
}

// ---- image data ----

using ImageRequest = std::shared_ptr<Pending<ClipboardImage>>;

// In order of preference: the first of these that the clipboard offers is requested, and its bytes
// are handed on as they are.
constexpr const char* kImageTypes[] = {"image/png", "image/jpeg", "image/gif", "image/webp"};

void on_image_contents(GtkClipboard*, GtkSelectionData* data, gpointer user_data) {
  const std::unique_ptr<ImageRequest> request(static_cast<ImageRequest*>(user_data));
  const gint length = data != nullptr ? gtk_selection_data_get_length(data) : -1;
  // Unlike a file list, an empty picture counts as a failed read. A reply after the timeout needs
  // no check here, since answer() ignores it.
  if (length <= 0) {
    (*request)->answer(fail(kClipboardReadText));
    return;
  }
  (*request)->answer(std::optional<SecretBytes>(
      SecretBytes(gtk_selection_data_get_data(data), static_cast<std::size_t>(length))));
}

// Another image type, which GTK decodes: it is handed on as PNG.
void on_image(GtkClipboard*, GdkPixbuf* pixbuf, gpointer user_data) {
  const std::unique_ptr<ImageRequest> request(static_cast<ImageRequest*>(user_data));
  gchar* buffer = nullptr;
  gsize size = 0;
  // GTK passes no pixbuf when it could not get or decode the picture.
  if (pixbuf == nullptr || !gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
    (*request)->answer(fail(kClipboardReadText));
    return;
  }
  SecretBytes bytes(buffer, size);
  // The encoder's buffer holds the picture in the clear. It is wiped only after SecretBytes has
  // been built from it, and before the memory is released.
  wipe(buffer, size);
  g_free(buffer);
  (*request)->answer(std::optional<SecretBytes>(std::move(bytes)));
}

void on_image_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer user_data) {
  std::unique_ptr<ImageRequest> request(static_cast<ImageRequest*>(user_data));
  if ((*request)->answered) return;
  for (const char* wanted : kImageTypes) {
    const GdkAtom atom = gdk_atom_intern_static_string(wanted);
    for (gint i = 0; atoms != nullptr && i < count; ++i) {
      if (atoms[i] == atom) {
        gtk_clipboard_request_contents(clipboard, atom, on_image_contents, request.release());
        return;
      }
    }
  }
  // Reached only when none of the preferred types is offered. FALSE accepts formats GTK can read,
  // even those it cannot write.
  if (atoms != nullptr && gtk_targets_include_image(atoms, count, FALSE)) {
    gtk_clipboard_request_image(clipboard, on_image, request.release());
    return;
  }
  (*request)->answer(std::optional<SecretBytes>());
}

}  // namespace

ClipboardFiles paths_from_file_list(std::string_view text, std::string_view target) {
  // Cuts the text at the first NUL; without one, npos keeps all of it.
  std::string list(text.substr(0, text.find('\0')));
  if (target == kGnomeCopiedFiles) {
    // "copy" or "cut" on the first line, then one URI a line.
    const std::size_t end = list.find('\n');
    list = end == std::string::npos ? std::string() : list.substr(end + 1);
  }
  gchar** uris = g_uri_list_extract_uris(list.c_str());
  std::vector<std::filesystem::path> paths;
  std::size_t entries = 0;
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    ++entries;
    if (auto path = local_path(*uri)) paths.push_back(std::move(*path));
  }
  g_strfreev(uris);
  // This check must come first: a list with no local file at all counts as no file list, while a
  // mixed one fails. Three entries with two local ones give the failure, so a partial list is
  // never returned.
  if (paths.empty()) return std::optional<std::vector<std::filesystem::path>>();
  if (paths.size() != entries) return fail(kCopiedFileOpenText);
  return std::optional<std::vector<std::filesystem::path>>(std::move(paths));
}

void read_clipboard_files(ClipboardDone done, std::chrono::milliseconds timeout) {
  auto request = std::make_shared<Request>();
  request->done = std::move(done);
  // The timer is started before the clipboard is asked, so that a reply always finds a timer to
  // cancel.
  start_timer(request, timeout);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_targets(clipboard, on_targets, new Holder(request));
}

void read_clipboard_image(ImageDone done, std::chrono::milliseconds timeout) {
  auto request = std::make_shared<Pending<ClipboardImage>>();
  request->done = std::move(done);
  start_timer(request, timeout);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // GTK's holder and the timer's keep the request alive after this function returns.
  gtk_clipboard_request_targets(clipboard, on_image_targets, new ImageRequest(request));
}

}  // namespace odl::desktop::gtk
