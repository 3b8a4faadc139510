#include "host_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "bridge/envelope.h"

#ifdef ORVANTI_HAVE_UI_STORE
#include "ui_store/embedded_blob.h"
#include "ui_store/store.h"
#endif

namespace orvanti {
namespace {

std::string ReadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(HostConfig, PolicyTextEqualsTheEntryDocuments) {
  const std::string html = ReadText(ORVANTI_UI_INDEX_HTML);
  ASSERT_FALSE(html.empty()) << ORVANTI_UI_INDEX_HTML;
  EXPECT_EQ(CspFromHtml(html), kContentSecurityPolicy);
  EXPECT_EQ(BuildHostConfig().content_security_policy, kContentSecurityPolicy);
}

#ifdef ORVANTI_HAVE_UI_STORE
TEST(HostConfig, PolicyTextEqualsTheServedEntryDocuments) {
  // What the web view really gets: the built document inside the executable.
  const ui_store::Store store(ui_store::EmbeddedBlob());
  auto html = store.Lookup("/index.html");
  ASSERT_TRUE(html.has_value());
  EXPECT_EQ(CspFromHtml(*html), kContentSecurityPolicy);
}
#endif

// The version of the project() call in the top-level CMakeLists.txt, the one
// place it is written.
std::string ProjectVersion() {
  std::ifstream in(ORVANTI_TOP_CMAKELISTS);
  std::stringstream text;
  text << in.rdbuf();
  std::smatch m;
  const std::string s = text.str();
  if (!std::regex_search(s, m, std::regex(R"(project\(orvanti VERSION ([0-9]+\.[0-9]+\.[0-9]+)[ )])"))) return "";
  return m[1];
}

TEST(HostConfig, VersionIsTheProjectsInThreeNumbers) {
  // The automation session reads it as major.minor.micro.
  const std::string v = ProjectVersion();
  ASSERT_FALSE(v.empty()) << "no project(orvanti VERSION x.y.z ...) in " << ORVANTI_TOP_CMAKELISTS;
  EXPECT_EQ(BuildHostConfig().version, v);
}

// The window, the scheme and the sender check name one origin: the check
// accepts the origin and the window's first page, and nothing that merely
// begins with it.
TEST(HostConfig, TheSenderCheckAcceptsExactlyTheAppOrigin) {
  const std::string origin(kAppOrigin);
  EXPECT_TRUE(bridge::SenderAllowed(true, origin));
  EXPECT_TRUE(bridge::SenderAllowed(true, BuildHostConfig().windows.front().url));
  EXPECT_EQ(BuildHostConfig().windows.front().url, origin + "/");
  EXPECT_FALSE(bridge::SenderAllowed(true, origin + "x/"));
  EXPECT_FALSE(bridge::SenderAllowed(true, origin.substr(0, origin.size() - 1) + "/"));
  EXPECT_EQ(origin.substr(0, kAppScheme.size() + 1), std::string(kAppScheme) + ":");
}

TEST(HostConfig, FixedValues) {
  const HostConfig c = BuildHostConfig();
  EXPECT_EQ(c.product_name, "Orvanti");
  EXPECT_EQ(c.version, ProjectVersion());
  EXPECT_FALSE(c.bundle_identifier.empty());
  EXPECT_EQ(c.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                "icons/128x128@2x.png", "icons/icon.icns",
                                                "icons/icon.ico"}));
  EXPECT_FALSE(c.updater_active);
  EXPECT_FALSE(c.tray_icon);
  EXPECT_FALSE(c.read_arguments);
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowDescription& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "orvanti://localhost/");
  EXPECT_EQ(w.title, "Orvanti");
  EXPECT_EQ(w.width, 1920);
  EXPECT_EQ(w.height, 1200);
  EXPECT_FALSE(w.resizable);
  EXPECT_TRUE(w.maximized);
  EXPECT_FALSE(w.fullscreen);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.focus);
  EXPECT_TRUE(w.decorations);
  EXPECT_FALSE(w.transparent);
  EXPECT_FALSE(w.always_on_top);
  EXPECT_FALSE(w.skip_taskbar);
  EXPECT_FALSE(w.centered);
  EXPECT_TRUE(w.file_drop);
}

TEST(CspFromHtml, FindsTheFirstPolicyMeta) {
  struct Case {
    const char* name;
    const char* html;
    const char* csp;
  };
  const Case cases[] = {
      {"double quotes", R"(<meta http-equiv="Content-Security-Policy" content="default-src 'self'">)",
       "default-src 'self'"},
      {"content first, single quotes, any case",
       R"(<META content='img-src *' HTTP-EQUIV='content-security-policy' />)", "img-src *"},
      {"other metas before it",
       R"(<meta charset="utf-8"><meta name="viewport" content="width=device-width"><meta http-equiv="Content-Security-Policy" content="a">)",
       "a"},
      {"the first of two", R"(<meta http-equiv="Content-Security-Policy" content="one"><meta http-equiv="Content-Security-Policy" content="two">)",
       "one"},
      {"commented out", R"(<!-- <meta http-equiv="Content-Security-Policy" content="old"> --><meta http-equiv="Content-Security-Policy" content="new">)",
       "new"},
      {"a metadata element is not a meta", R"(<metadata http-equiv="Content-Security-Policy" content="x">)", ""},
      {"none", "<html><head><title>x</title></head></html>", ""},
      {"unterminated", R"(<meta http-equiv="Content-Security-Policy" content="x")", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CspFromHtml(c.html), c.csp);
  }
}

}  // namespace
}  // namespace orvanti
