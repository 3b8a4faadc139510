#include "host_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "bridge/envelope.h"

#include "ui_store/embedded_blob.h"
#include "ui_store/store.h"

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

TEST(HostConfig, PolicyTextEqualsTheServedEntryDocuments) {
  // What the web view really gets: the built document inside the executable.
  const ui_store::Store store(ui_store::EmbeddedBlob());
  auto html = store.Lookup("/index.html");
  ASSERT_TRUE(html.has_value());
  EXPECT_EQ(CspFromHtml(*html), kContentSecurityPolicy);
}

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

// The bundle identifier is the AppStream id the package installs: the <id>
// of the metainfo template, whose file name it also gives.
TEST(HostConfig, BundleIdentifierIsTheAppStreamId) {
  const std::string metainfo = ReadText(ORVANTI_METAINFO_IN);
  ASSERT_FALSE(metainfo.empty()) << ORVANTI_METAINFO_IN;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(metainfo, m, std::regex(R"(<id>([^<]*)</id>)")));
  const std::string id = BuildHostConfig().bundle_identifier;
  EXPECT_EQ(id, m[1].str());
  EXPECT_EQ(std::string(ORVANTI_METAINFO_IN).substr(std::string(ORVANTI_METAINFO_IN).rfind('/') + 1),
            id + ".metainfo.xml.in");
}

TEST(HostConfig, FixedValues) {
  const HostConfig c = BuildHostConfig();
  EXPECT_EQ(c.product_name, "Orvanti");
  EXPECT_EQ(c.version, ProjectVersion());
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowDescription& w = c.windows[0];
  EXPECT_EQ(w.url, "orvanti://localhost/");
  EXPECT_EQ(w.title, "Orvanti");
  EXPECT_EQ(w.width, 1920);
  EXPECT_EQ(w.height, 1200);
  EXPECT_FALSE(w.resizable);
  EXPECT_TRUE(w.maximized);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.focus);
  EXPECT_TRUE(w.decorations);
  EXPECT_FALSE(w.always_on_top);
  EXPECT_FALSE(w.skip_taskbar);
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
