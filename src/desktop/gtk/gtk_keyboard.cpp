#include "desktop/gtk/gtk_desktop.h"

// After the project's headers: Xlib defines macros (Status, None) that clash
// with their names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

namespace odl::desktop::gtk {
namespace {

// The text of the root window's _XKB_RULES_NAMES, which setxkbmap and the
// desktop's keyboard settings keep: the layouts of the keyboard's groups.
std::optional<std::string> rules_names(Display* display) {
  const Atom property = XInternAtom(display, "_XKB_RULES_NAMES", True);
  if (property == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4096, False,
                                        XA_STRING, &type, &format, &count, &left, &data);
  std::optional<std::string> text;
  if (status == Success && type == XA_STRING && format == 8 && data != nullptr) {
    text = std::string(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

}  // namespace

std::optional<KeyboardState> read_keyboard_state(GtkWindow* window) {
  // Only the window that has the keyboard focus reads the keyboard.
  if (window == nullptr || !gtk_window_is_active(window)) return std::nullopt;
  GdkDisplay* gdk_display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!GDK_IS_X11_DISPLAY(gdk_display)) return std::nullopt;
  Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return std::nullopt;
  const std::optional<std::string> names = rules_names(display);
  if (!names) return std::nullopt;
  const std::optional<XkbLayout> layout = xkb_group_layout(*names, state.group);
  if (!layout) return std::nullopt;
  // Caps Lock counts when it is locked on, not while the key is held.
  return classify_layout(*layout, (state.locked_mods & LockMask) != 0);
}

}  // namespace odl::desktop::gtk
