/*
 * Rewrites WebKit's context menu each time the view asks to show one, and points the web processes
 * at the extension that supplies the page's entries. The handler first swaps editing entries for
 * Russian-labelled ones, then classifies what is in the menu and passes those kinds, with the
 * page's JSON answer, to desktop::plan_context_menu. The plan's removals and insertions are
 * applied to the same menu. An inserted item owns a Choice through its action's signal connection,
 * and activating it runs a script in the page with the item's token.
 */
#include "shell/context_menu.h"


#include <algorithm>
#include <vector>

#include "desktop/context_menu.h"

namespace odl::shell {
namespace {

using desktop::MenuEntryKind;

constexpr const char* kExtensionFile = "odl-page-menu.so";

// kind_of classifies by membership in this list. An action absent from it counts as
// MenuEntryKind::other, so a further WebKit action that navigates or downloads has to be listed
// here to be planned as such.
constexpr WebKitContextMenuAction kLeavesPage[] = {
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
    WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
    WEBKIT_CONTEXT_MENU_ACTION_STOP,
    WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
    WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
};

// WebKit's editing entries by the names a Russian desktop gives them: the
// engine's own catalogue leaves them in English.
struct StockLabel {
  WebKitContextMenuAction action;
  const char* label;
};
constexpr StockLabel kRussianLabels[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, "Вырезать"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, "Копировать"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "Вставить"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, "Вставить как простой текст"},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "Удалить"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "Выделить всё"},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, "Вставить эмодзи"},
};

// Null means the action has no entry in the table, and label_in_russian then leaves the item
// untouched.
const char* russian_label(WebKitContextMenuAction action) {
  for (const StockLabel& entry : kRussianLabels) {
    if (entry.action == action) return entry.label;
  }
  return nullptr;
}

// The same stock entry under its Russian name, as available as it was.
WebKitContextMenuItem* relabelled(WebKitContextMenuItem* item, const char* label) {
  // WebKit offers no way to change the label of an existing item, so a new one is made from the
  // same stock action.
  WebKitContextMenuItem* renamed =
      webkit_context_menu_item_new_from_stock_action_with_label(webkit_context_menu_item_get_stock_action(item), label);
  GAction* was = webkit_context_menu_item_get_gaction(item);
  GAction* now = webkit_context_menu_item_get_gaction(renamed);
  // The new item has its own action with its own enabled state. Without this copy, an entry WebKit
  // had greyed out, such as Paste with nothing to paste, would come back enabled. The type check
  // is false for a null action too.
  if (was != nullptr && G_IS_SIMPLE_ACTION(now)) {
    g_simple_action_set_enabled(G_SIMPLE_ACTION(now), g_action_get_enabled(was));
  }
  return renamed;
}

// position is the index of the item under inspection and stays right because each swap keeps the
// length: [Cut, Copy] becomes [Вырезать, Cut, Copy] after the insert at 0 and [Вырезать, Copy]
// after the removal, so Copy is still at 1. Skipped items advance it too, through the loop header.
void label_in_russian(WebKitContextMenu* menu) {
  gint position = 0;
  for (GList* link = webkit_context_menu_get_items(menu); link != nullptr; ++position) {
    auto* item = static_cast<WebKitContextMenuItem*>(link->data);
    link = link->next;  // before the item leaves the list
    if (webkit_context_menu_item_is_separator(item)) continue;
    const char* label = russian_label(webkit_context_menu_item_get_stock_action(item));
    if (label == nullptr) continue;
    // The insert comes first because relabelled still reads the old item, and removal drops the
    // menu's reference to it.
    webkit_context_menu_insert(menu, relabelled(item, label), position);
    webkit_context_menu_remove(menu, item);
  }
}

// Goes by stock action, not by label, so the Russian names given earlier do not affect the result.
MenuEntryKind kind_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return MenuEntryKind::separator;
  const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  if (action == WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL) return MenuEntryKind::select_all;
  if (std::find(std::begin(kLeavesPage), std::end(kLeavesPage), action) != std::end(kLeavesPage)) {
    return MenuEntryKind::leaves_page;
  }
  return MenuEntryKind::other;
}

// What a chosen page item runs: the registry with the item's token, passed
// as an argument, never as part of the script's text.
struct Choice {
  // A strong reference, taken in page_item and released in forget_choice, so the view outlives any
  // pending activation.
  WebKitWebView* view;
  std::string token;
};

void on_chosen(GSimpleAction*, GVariant*, gpointer data) {
  const auto* choice = static_cast<const Choice*>(data);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "token", g_variant_new_string(choice->token.c_str()));
  const std::string_view body = desktop::kMenuRunBody;
  // The length is passed because a string_view promises no terminator. No callback is given, so
  // the script's result and any failure go unreported here.
  webkit_web_view_call_async_javascript_function(choice->view, body.data(), static_cast<gssize>(body.size()),
                                                 g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
}

// Runs when the signal connection is destroyed along with its action, whether or not the item was
// ever chosen. This is the one place a Choice is freed.
void forget_choice(gpointer data, GClosure*) {
  auto* choice = static_cast<Choice*>(data);
  g_object_unref(choice->view);
  delete choice;
}

WebKitContextMenuItem* page_item(WebKitWebView* view, const desktop::PageMenuItem& item, std::size_t number) {
  // The menu keeps its actions by name: each item needs its own.
  const std::string name = "odl-page-item-" + std::to_string(number);
  GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
  g_simple_action_set_enabled(action, item.enabled);
  auto* choice = new Choice{WEBKIT_WEB_VIEW(g_object_ref(view)), item.token};
  g_signal_connect_data(action, "activate", G_CALLBACK(on_chosen), choice, forget_choice, GConnectFlags(0));
  WebKitContextMenuItem* menu_item =
      webkit_context_menu_item_new_from_gaction(G_ACTION(action), item.label.c_str(), nullptr);
  // The menu item holds its own reference to the action, so only the local one is dropped here.
  g_object_unref(action);
  return menu_item;
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  label_in_russian(menu);
  // Collected after the relabelling, which replaces item objects; pointers taken earlier could
  // refer to items no longer in the menu. own and kinds run in parallel, so an index in the plan's
  // removals selects the same entry in both.
  std::vector<WebKitContextMenuItem*> own;
  std::vector<MenuEntryKind> kinds;
  for (GList* link = webkit_context_menu_get_items(menu); link != nullptr; link = link->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(link->data);
    own.push_back(item);
    kinds.push_back(kind_of(item));
  }
  // The page's answer, which the extension attached to the menu.
  std::string prepared = "null";
  GVariant* data = webkit_context_menu_get_user_data(menu);
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) {
    prepared = g_variant_get_string(data, nullptr);
  }
  const desktop::MenuPlan plan = desktop::plan_context_menu(kinds, prepared);
  // The indexes refer to own, which keeps its length while the menu shrinks, so they stay valid
  // throughout.
  for (auto index = plan.removed.rbegin(); index != plan.removed.rend(); ++index) {
    webkit_context_menu_remove(menu, own[*index]);
  }
  std::size_t number = 0;
  // Applied after the removals and in the plan's order, so each index counts positions in the menu
  // as it stands then, earlier insertions included.
  for (const desktop::MenuInsertion& insertion : plan.insertions) {
    webkit_context_menu_insert(menu, page_item(view, insertion.item, ++number), static_cast<gint>(insertion.index));
  }
  return FALSE;  // show it
}

}  // namespace

// Resolves the running binary through /proc, so the result does not depend on the working
// directory. An empty path means the link could not be read. The installed folder is returned
// without a check that it exists; load_page_extension looks for the module itself.
std::filesystem::path page_extension_dir() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  // In the build folder the extension lies beside the executables; an
  // installed odl finds it under the library folder of its prefix.
  const std::filesystem::path beside = exe.parent_path() / "web-extensions";
  if (std::filesystem::is_regular_file(beside / kExtensionFile, error)) return beside;
  return (exe.parent_path() / ODL_INSTALLED_EXTENSION_DIR).lexically_normal();
}

bool load_page_extension(WebKitWebContext* context, const std::string& origin) {
  const std::filesystem::path dir = page_extension_dir();
  std::error_code error;
  if (dir.empty() || !std::filesystem::is_regular_file(dir / kExtensionFile, error)) return false;
  webkit_web_context_set_web_extensions_directory(context, dir.c_str());
  // The extension accepts only a string variant here and connects no handlers for any other type,
  // so both sides must agree on it.
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(origin.c_str()));
  return true;
}

void install_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(&on_context_menu), nullptr);
}

}  // namespace odl::shell
