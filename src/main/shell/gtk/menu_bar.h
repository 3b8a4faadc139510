// The application menu (menu.h) drawn as a GTK menu bar inside the window.
// Each top-level submenu becomes a menu of the bar (greyed out when not
// enabled); inside it, each native item is a row with the system's title and
// its shortcut, Ctrl plus the item's key, on `accel`; a separator is a
// separator row. Rows of any other kind, and top-level rows that are not
// submenus, are left out. The bar does nothing itself: activating a row (by
// click or shortcut) calls `*act` with its item.
//
// Threads: main thread. `act` outlives the bar; the bar is a floating
// widget, owned by whatever it is packed into.

#ifndef ORVANTI_MAIN_SHELL_GTK_MENU_BAR_H_
#define ORVANTI_MAIN_SHELL_GTK_MENU_BAR_H_

#include <gtk/gtk.h>

#include <functional>

#include "menu.h"

namespace orvanti::shell {

// Carries out a native item's command.
using NativeAction = std::function<void(menu::NativeItem)>;

GtkWidget* BuildMenuBar(const menu::Menu& menu, GtkAccelGroup* accel, const NativeAction* act);

}  // namespace orvanti::shell

#endif  // ORVANTI_MAIN_SHELL_GTK_MENU_BAR_H_
