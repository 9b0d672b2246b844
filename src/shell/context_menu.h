// The native context menu of the window's web view.
//
// Every menu loses the web view's entries that leave the page (navigation,
// downloads, the inspector) and gains the page's own items in their places
// (desktop/context_menu.h). The page's items reach the menu through a
// web-process extension (extension/page_menu.cpp), built as a module in the
// folder "web-extensions" beside the executable; choosing one runs the
// page's registry with the item's token. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace odl::shell {

// The folder that holds the web-process extension: "web-extensions" beside
// the running executable in the build folder, "lib/odl/web-extensions" of the
// prefix once installed.
std::filesystem::path page_extension_dir();

// Has the web processes of `context` load the extension, which then asks the
// pages of `origin` (and only those) for their items. Call before the
// context's first web view loads. False when the extension is missing: the
// menus then show no page items.
bool load_page_extension(WebKitWebContext* context, const std::string& origin);

// The message on standard error when the page's items cannot reach the menu.
inline constexpr const char* kMenuUnavailableLine = "Native context menu extension unavailable";

// Handles the context menus of `view` for the view's life.
void install_context_menu(WebKitWebView* view);

}  // namespace odl::shell
