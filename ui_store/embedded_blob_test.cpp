// Checks against the blob linked into the program (built from the real
// interface). Skipped, not failed, when the build has no interface files yet.

#include "ui_store/embedded_blob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ui_store/store.h"

namespace orvanti::ui_store {
namespace {

// Runs `cmd`, returns its exit status and its standard output.
int Capture(const std::string& cmd, std::string* out) {
  out->clear();
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class EmbeddedBlobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!store_.valid()) GTEST_SKIP() << "no embedded store: " << store_.error();
    if (!store_.Lookup("/index.html") || !store_.Lookup("/img/logo.png"))
      GTEST_SKIP() << "the embedded store lacks /index.html or /img/logo.png (no UI build yet)";
  }
  Store store_{EmbeddedBlob()};
};

TEST_F(EmbeddedBlobTest, ServesTheRealInterface) {
  auto root = store_.Serve("orvanti://localhost/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->content_type, "text/html; charset=utf-8");
  EXPECT_NE(root->body.find("id=\"root\""), std::string::npos);
  auto logo = store_.Serve("orvanti://localhost/img/logo.png?v=1#x");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->content_type, "image/png");
  EXPECT_EQ(logo->body, store_.Lookup("/img/logo.png"));
  // A day the store has no picture for gets the entry document.
  auto day32 = store_.Serve("orvanti://localhost/templates/0/images/backgrounds/32.jpg");
  ASSERT_TRUE(day32);
  EXPECT_EQ(day32->body, root->body);
}

// Every template has a background for every day of the month, served as the
// picture it is: a 31st must not show the entry document.
TEST_F(EmbeddedBlobTest, EveryTemplateHasABackgroundForEveryDay) {
  for (const char* id : {"0", "1", "2", "12", "17", "18", "28"}) {
    for (int day = 1; day <= 31; ++day) {
      const std::string path =
          std::string("/templates/") + id + "/images/backgrounds/" + std::to_string(day) + ".jpg";
      SCOPED_TRACE(path);
      auto r = store_.Serve("orvanti://localhost" + path);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->content_type, "image/jpeg");
      EXPECT_EQ(r->body, store_.Lookup(path).value_or("<absent>"));
    }
  }
}

TEST_F(EmbeddedBlobTest, EveryEntryDecodesAndKeysAreSortedAndUnique) {
  std::vector<std::string> keys = store_.Keys();
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
  for (const std::string& k : keys) {
    EXPECT_EQ(k[0], '/') << k;
    EXPECT_TRUE(store_.Lookup(k)) << k;
  }
}

TEST_F(EmbeddedBlobTest, ToolListsAndCats) {
  const std::string tool = ORVANTI_STORE_TOOL;
  std::string out;
  ASSERT_EQ(Capture(tool + " list", &out), 0);
  std::string expected;
  for (const std::string& k : store_.Keys()) expected += k + "\n";
  EXPECT_EQ(out, expected);
  ASSERT_EQ(Capture(tool + " cat /img/logo.png", &out), 0);
  EXPECT_EQ(out, store_.Lookup("/img/logo.png"));
  EXPECT_EQ(Capture(tool + " cat /no/such/key 2>/dev/null", &out), 1);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(Capture(tool + " frobnicate 2>/dev/null", &out), 2);
}

}  // namespace
}  // namespace orvanti::ui_store
