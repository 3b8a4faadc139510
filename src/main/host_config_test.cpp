/*
 * Checks the fixed configuration, the policy text and the HTML policy scanner. Some tests run
 * tables of literal cases, with each case's name put in the trace so that a failure points to its
 * row. Others compare the configuration with project files read as text, through paths given as
 * macros, so a value changed in one place but not in the other fails here. Directives splits a
 * policy into a map, which lets a test look at one directive without depending on the order of the
 * rest.
 */
#include "host_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "bridge/envelope.h"

#include "ui_store/embedded_blob.h"
#include "ui_store/store.h"

namespace orvanti {
namespace {

// A file that cannot be opened gives an empty string and no error, so callers assert that the text
// is not empty before they use it. Binary mode keeps the bytes as they are on disk.
std::string ReadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(HostConfig, PolicyTextEqualsTheEntryDocuments) {
  const std::string html = ReadText(ORVANTI_UI_INDEX_HTML);
  ASSERT_FALSE(html.empty()) << ORVANTI_UI_INDEX_HTML;
  // The comparison is byte for byte, so a change to the text in ContentSecurityPolicy needs the
  // same change in the entry document, even for spacing.
  EXPECT_EQ(CspFromHtml(html), ContentSecurityPolicy());
  // What the web view gets: the built document inside the executable, with
  // the configuration's policy written in.
  const ui_store::Store store(ui_store::EmbeddedBlob());
  auto served = store.Lookup("/index.html");
  // This has to be an ASSERT, because the optional is dereferenced right after it.
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(CspFromHtml(*served), ContentSecurityPolicy());
  const std::string policy = BuildHostConfig().content_security_policy;
  // Reading back the same text works only for a policy without '"': WithPolicy writes that
  // character as &quot; and CspFromHtml does not decode it.
  EXPECT_EQ(CspFromHtml(WithPolicy(*served, policy)), policy);
}

// The policy's directives, one by one.
std::map<std::string, std::string> Directives(const std::string& policy) {
  std::map<std::string, std::string> out;
  std::stringstream in(policy);
  std::string item;
  // Splitting "default-src 'self'; script-src 'self'" at ';' leaves a blank before the second
  // item, which is stripped below. An item of blanks alone is skipped.
  while (std::getline(in, item, ';')) {
    const size_t start = item.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    item = item.substr(start);
    const size_t space = item.find(' ');
    // A directive without sources maps to an empty string, and a repeated name would keep its last
    // value.
    out[item.substr(0, space)] = space == std::string::npos ? "" : item.substr(space + 1);
  }
  return out;
}

TEST(HostConfig, ThePolicyIsTheStrictForm) {
  // Both forms of the policy go through the same checks, which shows that cloud origins do not
  // loosen the other directives tested. A directive that is absent fails the test too, since at()
  // throws.
  const auto with_cloud = Directives(ContentSecurityPolicy({"https://firestore.googleapis.com", "http://127.0.0.1:9"}));
  for (const auto& d : {Directives(ContentSecurityPolicy()), with_cloud}) {
    EXPECT_EQ(d.at("default-src"), "'self'");
    EXPECT_EQ(d.at("script-src"), "'self'");  // no inline script, no evaluation, no other host
    EXPECT_EQ(d.at("style-src"), "'self'");
    EXPECT_EQ(d.at("frame-src"), "'none'");
    EXPECT_EQ(d.at("child-src"), "'none'");
    EXPECT_EQ(d.at("worker-src"), "'none'");
    EXPECT_EQ(d.at("object-src"), "'none'");
    EXPECT_EQ(d.at("base-uri"), "'none'");
  }
  EXPECT_EQ(Directives(ContentSecurityPolicy()).at("connect-src"), "'self' blob:");
  // The origins follow the fixed sources in the order in which they were passed.
  EXPECT_EQ(with_cloud.at("connect-src"), "'self' blob: https://firestore.googleapis.com http://127.0.0.1:9");
}

TEST(HostConfig, FirebaseOriginsAreTheProjectsServiceHosts) {
  // The order is part of what is tested: entries 0 and 1 belong to Authentication, 2 to Firestore
  // and 3 to Storage, and the cases below pick them by index.
  const std::vector<std::string> cloud = {"https://identitytoolkit.googleapis.com",
                                          "https://securetoken.googleapis.com", "https://firestore.googleapis.com",
                                          "https://firebasestorage.googleapis.com"};
  // In the last case the ';' in the auth address and the blank in the Firestore host make
  // PlainSource refuse both. Neither service gets its cloud hosts instead, so only Storage, which
  // names no emulator, adds an origin.
  const struct {
    const char* name;
    std::string config;
    std::vector<std::string> origins;
  } cases[] = {
      {"no configuration", "", {}},
      {"not JSON", "{", {}},
      {"not an object", "[1]", {}},
      {"a project", R"({"apiKey":"k","projectId":"p","storageBucket":"p.appspot.com"})", cloud},
      {"every service on its emulator",
       R"({"projectId":"p","emulators":{"auth":"http://127.0.0.1:29190/","firestore":{"host":"127.0.0.1","port":29180},"storage":{"host":"localhost","port":29191}}})",
       {"http://127.0.0.1:29190", "http://127.0.0.1:29180", "http://localhost:29191"}},
      {"only Firestore on its emulator", R"({"emulators":{"firestore":{"host":"127.0.0.1","port":8080}}})",
       {cloud[0], cloud[1], "http://127.0.0.1:8080", cloud[3]}},
      {"an emulator address that would end the directive",
       R"({"emulators":{"auth":"http://a;script-src *","firestore":{"host":"h 'unsafe-eval'","port":1}}})",
       {cloud[3]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirebaseOrigins(c.config), c.origins);
  }
}

TEST(WithPolicy, WritesThePolicyIntoTheFirstPolicyMeta) {
  const std::string policy = "default-src 'self'";
  // The expected texts also fix what must not change: attribute order, the quote style of
  // http-equiv, a closing '/' and a second policy element. Where content is missing, it is added
  // directly after the tag name.
  const struct {
    const char* name;
    std::string html;
    std::string want;
  } cases[] = {
      {"double quotes", R"(<head><meta http-equiv="Content-Security-Policy" content="old"><title>x</title>)",
       R"(<head><meta http-equiv="Content-Security-Policy" content="default-src 'self'"><title>x</title>)"},
      {"single quotes", R"(<meta content='old' http-equiv='content-security-policy'/>)",
       R"(<meta content="default-src 'self'" http-equiv='content-security-policy'/>)"},
      {"unquoted", R"(<meta http-equiv=Content-Security-Policy content=old>)",
       R"(<meta http-equiv=Content-Security-Policy content="default-src 'self'">)"},
      {"no content", R"(<meta http-equiv="Content-Security-Policy">)",
       R"(<meta content="default-src 'self'" http-equiv="Content-Security-Policy">)"},
      {"the first of two", R"(<meta http-equiv="Content-Security-Policy" content="a"><meta http-equiv="Content-Security-Policy" content="b">)",
       R"(<meta http-equiv="Content-Security-Policy" content="default-src 'self'"><meta http-equiv="Content-Security-Policy" content="b">)"},
      {"none", R"(<meta name="description" content="old">)", R"(<meta name="description" content="old">)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = WithPolicy(c.html, policy);
    EXPECT_EQ(out, c.want);
    // A text without a policy element comes back unchanged, so there is no policy to read from it.
    if (c.want != c.html) {
      EXPECT_EQ(CspFromHtml(out), policy);
    }
  }
  // A quote in the policy cannot end the attribute.
  EXPECT_EQ(WithPolicy(R"(<meta http-equiv="Content-Security-Policy" content="">)", R"(a" onload="x)"),
            R"(<meta http-equiv="Content-Security-Policy" content="a&quot; onload=&quot;x">)");
}

// The version of the project() call in the top-level CMakeLists.txt, the one
// place it is written.
std::string ProjectVersion() {
  std::ifstream in(ORVANTI_TOP_CMAKELISTS);
  std::stringstream text;
  text << in.rdbuf();
  std::smatch m;
  // The match results point into this string, so it must be a named variable that lives until the
  // version is copied out by the return.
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
  // Captures the text of the first id element up to the next '<'. `metainfo` must outlive `m`,
  // which refers to it.
  ASSERT_TRUE(std::regex_search(metainfo, m, std::regex(R"(<id>([^<]*)</id>)")));
  const std::string id = BuildHostConfig().bundle_identifier;
  EXPECT_EQ(id, m[1].str());
  // Keeps what follows the last '/'. Without any '/', rfind gives npos, adding 1 wraps to 0, and
  // the whole string is compared.
  EXPECT_EQ(std::string(ORVANTI_METAINFO_IN).substr(std::string(ORVANTI_METAINFO_IN).rfind('/') + 1),
            id + ".metainfo.xml.in");
}

TEST(HostConfig, FixedValues) {
  const HostConfig c = BuildHostConfig();
  EXPECT_EQ(c.product_name, "Orvanti");
  EXPECT_EQ(c.version, ProjectVersion());
  // Stops the test before windows[0] is read from an empty list.
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowDescription& w = c.windows[0];
  EXPECT_EQ(w.url, "orvanti://localhost/");
  EXPECT_EQ(w.title, "Orvanti");
  EXPECT_EQ(w.width, 1920);
  EXPECT_EQ(w.height, 1200);
  // This value and `maximized` differ from the defaults in WindowDescription, so they show that
  // BuildHostConfig sets them. The flags after them equal their defaults, and the checks guard
  // against a change on either side.
  EXPECT_FALSE(w.resizable);
  EXPECT_TRUE(w.maximized);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.focus);
  EXPECT_TRUE(w.decorations);
  EXPECT_FALSE(w.always_on_top);
  EXPECT_FALSE(w.skip_taskbar);
}

TEST(CspFromHtml, FindsTheFirstPolicyMeta) {
  struct Case {
    const char* name;
    const char* html;
    const char* csp;
  };
  // The "<metadata" case fails on the character after "meta", and the unterminated one has no '>'
  // to end its tag. Both give the same empty string as a text with no policy.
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
