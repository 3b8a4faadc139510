// The application menu as a platform-neutral model. The window shell renders
// it (on Linux a menu bar inside the window) and carries out the native
// items' actions itself: copy and paste on the focused element of the web
// view, close on the window.

#ifndef ORVANTI_MAIN_MENU_H_
#define ORVANTI_MAIN_MENU_H_

#include <string>
#include <string_view>
#include <vector>

namespace orvanti::menu {

// The system's standard commands the menu may hold.
enum class NativeItem { kCopy, kPaste, kSeparator, kCloseWindow };

// One row: a native item, or a submenu with a title, an enabled flag and
// entries of its own.
struct Entry {
  enum class Type { kNative, kSubmenu };
  Type type = Type::kNative;
  NativeItem item = NativeItem::kSeparator;  // kNative only
  std::string title;                         // kSubmenu only
  bool enabled = true;                       // kSubmenu only
  std::vector<Entry> entries;                // kSubmenu only
};

using Menu = std::vector<Entry>;  // top-level entries, in order

Entry Native(NativeItem item);
Entry Submenu(std::string title, bool enabled, Menu entries);

// The application menu: one enabled submenu titled `product_name` holding
// Copy, Paste, a separator and Close Window, in that order.
Menu BuildAppMenu(std::string_view product_name);

// The system's title of a native item ("Copy", "Paste", "Close Window"; the
// separator has none).
std::string_view TitleOf(NativeItem item);

// The key of a native item's shortcut with the platform's primary modifier
// (Ctrl on Linux, Command on macOS): 'c', 'v', 'w'; '\0' for the separator.
char KeyOf(NativeItem item);

}  // namespace orvanti::menu

#endif  // ORVANTI_MAIN_MENU_H_
