/*
 * Builds the bar in one pass over two levels of the menu, tagging each non-separator row with its
 * item so that one shared handler, OnActivate, can read the tag back and pass it to the action.
 */
#include "shell/gtk/menu_bar.h"

#include <string>

namespace orvanti::shell {
namespace {

// Where a row keeps the item it stands for.
constexpr char kItemKey[] = "orvanti-native-item";

void OnActivate(GtkMenuItem* row, gpointer data) {
  const auto item =
      static_cast<menu::NativeItem>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(row), kItemKey)));
  (*static_cast<const NativeAction*>(data))(item);
}

GtkWidget* NativeRow(menu::NativeItem item, GtkAccelGroup* accel, const NativeAction* act) {
  // A separator leaves before the title and key lookups, with no item, shortcut or handler.
  if (item == menu::NativeItem::kSeparator) return gtk_separator_menu_item_new();
  GtkWidget* row = gtk_menu_item_new_with_label(std::string(menu::TitleOf(item)).c_str());
  const guint key = gdk_unicode_to_keyval(static_cast<guint32>(menu::KeyOf(item)));
  gtk_widget_add_accelerator(row, "activate", accel, key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
  // The enum value is packed into the pointer itself, so there is nothing to free; 0 is stored as
  // NULL and still reads back as 0.
  g_object_set_data(G_OBJECT(row), kItemKey, GINT_TO_POINTER(static_cast<int>(item)));
  // The signal keeps the bare address, which OnActivate casts back to const.
  g_signal_connect(row, "activate", G_CALLBACK(OnActivate), const_cast<NativeAction*>(act));
  return row;
}

}  // namespace

GtkWidget* BuildMenuBar(const menu::Menu& menu, GtkAccelGroup* accel, const NativeAction* act) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& top : menu) {
    if (top.type != menu::Entry::Type::kSubmenu) continue;
    GtkWidget* head = gtk_menu_item_new_with_label(top.title.c_str());
    gtk_widget_set_sensitive(head, top.enabled);
    GtkWidget* sub = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(sub), accel);
    for (const auto& entry : top.entries) {
      if (entry.type != menu::Entry::Type::kNative) continue;
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), NativeRow(entry.item, accel, act));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(head), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), head);
  }
  // The widgets are still hidden here; the caller has to show them.
  return bar;
}

}  // namespace orvanti::shell
