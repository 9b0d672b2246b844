// The desktop services on GTK: opening a link with the default handler, the
// clipboard's copied-file list, the native file dialogs and the keyboard's
// layout and Caps Lock.
//
// Every function here must be called on the UI thread (the thread that runs
// the GTK main loop). Each returns at once and answers exactly once through
// its callback, later, on the UI thread.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/secret.h"
#include "desktop/desktop.h"
#include "desktop/keyboard.h"

namespace odl::desktop::gtk {

// Opens `url` with the user's default handler for it: success once the
// handler has been started; otherwise kLinkLaunchText (desktop/link.h),
// never the platform's error.
using LinkDone = std::function<void(Status)>;
void open_uri(const std::string& url, LinkDone done);

// The clipboard's list of copied files ("text/uri-list", else
// "x-special/gnome-copied-files"): nullopt when the clipboard offers
// neither or lists no local file; the busy text (desktop/clipboard.h) when
// the clipboard's owner does not answer within `timeout`.
using ClipboardFiles = Result<std::optional<std::vector<std::filesystem::path>>>;
using ClipboardDone = std::function<void(ClipboardFiles)>;
inline constexpr std::chrono::milliseconds kClipboardTimeout{2000};
void read_clipboard_files(ClipboardDone done,
                          std::chrono::milliseconds timeout = kClipboardTimeout);

// The clipboard's image data: the bytes of the first of image/png,
// image/jpeg, image/gif and image/webp that it offers, else any other image
// type it offers turned into PNG; nullopt when it offers no image. The busy
// text when the owner does not answer within `timeout`, the read text
// (desktop/clipboard.h) when the data cannot be had.
using ClipboardImage = Result<std::optional<SecretBytes>>;
using ImageDone = std::function<void(ClipboardImage)>;
void read_clipboard_image(ImageDone done, std::chrono::milliseconds timeout = kClipboardTimeout);

// The local paths of a copied-file list in its order. `text` is the
// clipboard's data for `target` ("text/uri-list" or
// "x-special/gnome-copied-files"). nullopt when no entry is a local file;
// the copied-file text (desktop/clipboard.h) when only some are.
ClipboardFiles paths_from_file_list(std::string_view text, std::string_view target);

// Shows the native dialog for `request` without an owner window. nullopt:
// cancelled; a choice without a local path fails with kNotLocalPathText
// (desktop/dialogs.h). Save dialogs confirm before overwriting a file.
using DialogDone = std::function<void(Result<std::optional<std::filesystem::path>>)>;
void run_file_dialog(const DialogRequest& request, DialogDone done);

// The keyboard's state as the window `window` sees it (X11 only): the
// layout of the active keyboard group and whether Caps Lock is locked on.
// nullopt when the window is not the active one, when the display is not an
// X display, or when the X server names no layout for the active group.
// Answers at once.
std::optional<KeyboardState> read_keyboard_state(GtkWindow* window);

}  // namespace odl::desktop::gtk
