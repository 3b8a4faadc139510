/*
 * Builds the application menu as plain values, rows first and then the submenu that holds them,
 * and maps each native item to its title and shortcut key through two separate switches.
 */
#include "menu.h"

namespace orvanti::menu {

Entry Native(NativeItem item) {
  Entry e;
  e.type = Entry::Type::kNative;
  e.item = item;
  return e;
}

Entry Submenu(std::string title, bool enabled, Menu entries) {
  Entry e;
  e.type = Entry::Type::kSubmenu;
  e.title = std::move(title);
  e.enabled = enabled;
  e.entries = std::move(entries);
  return e;
}

Menu BuildAppMenu(std::string_view product_name) {
  Menu inner;
  inner.push_back(Native(NativeItem::kCopy));
  inner.push_back(Native(NativeItem::kPaste));
  inner.push_back(Native(NativeItem::kSeparator));
  inner.push_back(Native(NativeItem::kCloseWindow));
  Menu top;
  // The title is copied into a string the entry owns, so the menu stays valid after the caller's
  // view ends.
  top.push_back(Submenu(std::string(product_name), /*enabled=*/true, std::move(inner)));
  return top;
}

std::string_view TitleOf(NativeItem item) {
  switch (item) {
    case NativeItem::kCopy:
      return "Copy";
    case NativeItem::kPaste:
      return "Paste";
    case NativeItem::kCloseWindow:
      return "Close Window";
    case NativeItem::kSeparator:
      break;
  }
  return "";
}

char KeyOf(NativeItem item) {
  switch (item) {
    case NativeItem::kCopy:
      return 'c';
    case NativeItem::kPaste:
      return 'v';
    case NativeItem::kCloseWindow:
      return 'w';
    // With no default label, a compiler's switch warning can point out an enumerator added without
    // a key.
    case NativeItem::kSeparator:
      break;
  }
  return '\0';
}

}  // namespace orvanti::menu
