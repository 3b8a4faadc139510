/*
 * Checks the built menu row by row against a table, passing each row's item through the title and
 * key lookups too, so order, titles and shortcuts are tested together.
 */
#include "menu.h"

#include <gtest/gtest.h>

namespace orvanti::menu {
namespace {

TEST(AppMenu, OneSubmenuWithCopyPasteSeparatorCloseWindow) {
  const Menu m = BuildAppMenu("Orvanti");
  ASSERT_EQ(m.size(), 1u);
  const Entry& top = m[0];
  EXPECT_EQ(top.type, Entry::Type::kSubmenu);
  EXPECT_EQ(top.title, "Orvanti");
  EXPECT_TRUE(top.enabled);
  struct Row {
    NativeItem item;
    const char* title;
    char key;
  };
  const Row rows[] = {
      {NativeItem::kCopy, "Copy", 'c'},
      {NativeItem::kPaste, "Paste", 'v'},
      {NativeItem::kSeparator, "", '\0'},
      {NativeItem::kCloseWindow, "Close Window", 'w'},
  };
  // A size mismatch ends the test here, before the loop could index past the last entry.
  ASSERT_EQ(top.entries.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const Entry& e = top.entries[i];
    EXPECT_EQ(e.type, Entry::Type::kNative);
    EXPECT_EQ(e.item, rows[i].item);
    EXPECT_EQ(TitleOf(e.item), rows[i].title);
    EXPECT_EQ(KeyOf(e.item), rows[i].key);
    EXPECT_TRUE(e.entries.empty());
  }
}

// A second name shows that the title follows the argument.
TEST(AppMenu, SubmenuTitleIsTheProductName) {
  EXPECT_EQ(BuildAppMenu("Other")[0].title, "Other");
}

}  // namespace
}  // namespace orvanti::menu
