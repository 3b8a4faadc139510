/*
 * Packs small sets of files into blobs in memory, opens Store objects over them and checks what
 * Serve, Lookup and Keys give back, along with the decoding and content type helpers. Each blob is
 * a std::string that the test keeps alive for as long as a Store views it. The Serve tests share
 * one fixture set, while the validation tests patch bytes in a good blob, partly through the
 * offsets in blob_format.h. Loops over case tables use SCOPED_TRACE or a streamed message, so a
 * failed check names its input.
 */
#include "ui_store/store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_store/blob_format.h"
#include "ui_store/pack/pack.h"
#include "ui_store/test_util.h"

namespace orvanti::ui_store {
namespace {

using namespace std::string_literals;

const std::string kIndex = "<!doctype html><html lang=\"en\"><div id=\"root\"></div></html>";
// The s suffix keeps everything after the first NUL; built from a plain char pointer, the string
// would end there. The other binary literals here use it for the same reason.
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR logo"s;
const std::string kJpeg = "\xFF\xD8\xFF\xE0\0\x10JFIF day one"s;
// U+FFFD in UTF-8, three bytes long.
const std::string kFffd = "\xEF\xBF\xBD";

using testing::Bytes;

// A packing failure is recorded but does not stop the test: the result is then an empty string,
// which a Store rejects as an empty blob. ASSERT_TRUE cannot be used here because it needs a
// function returning void.
std::string PackOrDie(const std::vector<pack::File>& files) {
  std::string error;
  auto blob = pack::PackFiles(files, 2, &error);
  EXPECT_TRUE(blob) << error;
  return blob.value_or("");
}

std::vector<pack::File> FixtureFiles() {
  // The keys are deliberately not in sorted order, so the tests also cover the packer's sorting.
  // The two keys with U+FFFD are what decoding leaves of an address: "/%ZZ.txt" turns into U+FFFD
  // followed by "ZZ.txt", and "/%C3.txt" into U+FFFD followed by ".txt".
  return {
      {"/index.html", kIndex},
      {"/img/logo.png", kPng},
      {"/templates/0/images/backgrounds/1.jpg", kJpeg},
      {"/static/js/main.js", "console.log('main');"},
      {"/mod.mjs", "export {};"},
      {"/lib.cjs", "module.exports = {};"},
      {"/static/css/main.css", "body{color:#fff}"},
      {"/manifest.json", "{\"short_name\":\"Orvanti\"}"},
      {"/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/fonts/m.woff2", "wOF2\0\1\0\0rest"s},
      {"/fonts/m.woff", "wOFF\0\1\0\0rest"s},
      {"/favicon.ico", "\0\0\1\0\1\0icon"s},
      {"/a b/\xC3\xB1.txt", "space and n-tilde"},
      {"/100%.txt", "percent sign"},
      {"/" + kFffd + "ZZ.txt", "bad hex"},
      {"/" + kFffd + ".txt", "truncated utf-8"},
      {"/docs/index.html", "<p>docs</p>"},
      {"/robots.txt", "User-agent: *"},
      {"/png-named.txt", kPng},
      {"/img/.DS_Store", "\0\0\0\1Bud1"s},
  };
}

class ServeTest : public ::testing::Test {
 protected:
  ServeTest() : blob_(PackOrDie(FixtureFiles())), store_(Bytes(blob_)) {}
  // Must stay declared before store_: members are built in declaration order and destroyed in
  // reverse, and store_ points into these bytes for its whole life.
  std::string blob_;
  Store store_;
};

// The body tells which key answered, and type and kind must agree with that key rather than with
// the address. For "/static/js/gone.js" the lookup falls through to "/index.html", so the expected
// kind is kDocument although the address ends in ".js".
TEST_F(ServeTest, AnswersEachAddressWithTheRightEntryTypeAndKind) {
  const std::string html = "text/html; charset=utf-8";
  const std::string js = "text/javascript; charset=utf-8";
  struct Case {
    std::string address;
    std::string body;
    std::string type;
    Kind kind;
  };
  const Case cases[] = {
      // The entry document for the bare origin, "/" and the client-side routes.
      {"orvanti://localhost", kIndex, html, Kind::kDocument},
      {"orvanti://localhost/", kIndex, html, Kind::kDocument},
      {"orvanti://localhost/index.html", kIndex, html, Kind::kDocument},
      {"orvanti://localhost/protected", kIndex, html, Kind::kDocument},
      {"orvanti://localhost/register", kIndex, html, Kind::kDocument},
      {"orvanti://localhost/register/", kIndex, html, Kind::kDocument},
      {"orvanti://localhost/?next=/protected", kIndex, html, Kind::kDocument},
      // Query and fragment are cut, whichever comes first.
      {"orvanti://localhost/img/logo.png?v=3#top", kPng, "image/png", Kind::kOther},
      {"orvanti://localhost/img/logo.png#a?b", kPng, "image/png", Kind::kOther},
      // Percent-decoding as UTF-8, and U+FFFD for what does not decode.
      {"orvanti://localhost/a%20b/%C3%B1.txt", "space and n-tilde", html, Kind::kOther},
      {"orvanti://localhost/100%25.txt", "percent sign", html, Kind::kOther},
      {"orvanti://localhost/%ZZ.txt", "bad hex", html, Kind::kOther},
      {"orvanti://localhost/%C3.txt", "truncated utf-8", html, Kind::kOther},
      // A picture the store lacks: the entry document, labelled as what it is.
      {"orvanti://localhost/templates/0/images/backgrounds/32.jpg", kIndex, html,
       Kind::kDocument},
      {"orvanti://localhost/templates/0/images/backgrounds/1.jpg", kJpeg, "image/jpeg",
       Kind::kOther},
      {"orvanti://localhost/templates/5/images/folders/0.png", kIndex, html, Kind::kDocument},
      // A folder's own index document.
      {"orvanti://localhost/docs", "<p>docs</p>", html, Kind::kDocument},
      {"orvanti://localhost/docs/", "<p>docs</p>", html, Kind::kDocument},
      // Scripts, by each ending; a missing script gets the document, as HTML.
      {"orvanti://localhost/static/js/main.js", "console.log('main');", js, Kind::kScript},
      {"orvanti://localhost/mod.mjs", "export {};", js, Kind::kScript},
      {"orvanti://localhost/lib.cjs", "module.exports = {};", js, Kind::kScript},
      {"orvanti://localhost/static/js/gone.js", kIndex, html, Kind::kDocument},
      // Keys are case-sensitive.
      {"orvanti://localhost/IMG/logo.png", kIndex, html, Kind::kDocument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto r = store_.Serve(c.address);
    // Stops the whole test at the first refused address, since r is dereferenced below.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, c.body);
    EXPECT_EQ(r->content_type, c.type);
    EXPECT_EQ(r->kind, c.kind);
  }
}

// The picture stored as "/png-named.txt" separates the two rules: its extension alone would give
// HTML, its first bytes give image/png.
TEST_F(ServeTest, ContentTypeBySignatureFirstThenByExtension) {
  struct Case {
    std::string path;
    std::string type;
  };
  const Case cases[] = {
      {"/img/logo.png", "image/png"},
      {"/templates/0/images/backgrounds/1.jpg", "image/jpeg"},
      {"/fonts/m.woff2", "font/woff2"},
      {"/fonts/m.woff", "font/woff"},
      {"/favicon.ico", "image/x-icon"},
      {"/png-named.txt", "image/png"},  // the bytes win over the name
      {"/static/css/main.css", "text/css; charset=utf-8"},
      {"/manifest.json", "application/json"},
      {"/icon.svg", "image/svg+xml"},
      {"/robots.txt", "text/html; charset=utf-8"},    // no rule: HTML
      {"/img/.DS_Store", "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = store_.Serve("orvanti://localhost" + c.path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->content_type, c.type);
    // Shows that the entry itself was served and not the fallback. For "/robots.txt" the type
    // alone could not, because "/index.html" is labelled HTML too.
    EXPECT_EQ(r->body, store_.Lookup(c.path).value_or("<absent>"));
  }
}

TEST_F(ServeTest, RefusesAddressesOfOtherOrigins) {
  for (std::string a : {"", "orvanti://localhost.evil/index.html", "orvanti://localhost:8080/",
                        "orvanti://localhostx", "http://localhost/", "orvanti://other/",
                        "ORVANTI://localhost/", "/index.html", "orvanti:/localhost/"}) {
    SCOPED_TRACE(a);
    EXPECT_FALSE(store_.Serve(a));
  }
}

TEST(ServeWithoutEntryDocument, FailsWhereTheFallbackWouldBeNeeded) {
  // There is no "/index.html" here, so the last lookup step has nothing to find.
  std::string blob = PackOrDie({{"/img/logo.png", kPng}, {"/docs/index.html", "<p>d</p>"}});
  Store store(Bytes(blob));
  ASSERT_TRUE(store.valid());
  for (std::string a : {"orvanti://localhost", "orvanti://localhost/",
                        "orvanti://localhost/index.html", "orvanti://localhost/register",
                        "orvanti://localhost/templates/0/images/backgrounds/32.jpg"}) {
    SCOPED_TRACE(a);
    EXPECT_FALSE(store.Serve(a));
  }
  auto logo = store.Serve("orvanti://localhost/img/logo.png?x#y");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->body, kPng);
  // Still answered, because "/docs/index.html" is tried before the missing entry document.
  EXPECT_TRUE(store.Serve("orvanti://localhost/docs"));
}

TEST_F(ServeTest, LookupIsExactAndKeysAreSorted) {
  EXPECT_EQ(store_.Lookup("/index.html"), kIndex);
  // The element type is spelled out because the list mixes literals with a std::string. The key
  // with a trailing NUL checks that the comparison uses the full length instead of stopping at the
  // NUL.
  for (const std::string& k : std::vector<std::string>{"", "/", "index.html", "/index.htm",
                                                       "/index.html/", "/Index.html",
                                                       "/index.html\0"s, "/zzz"}) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(store_.Lookup(k));
  }
  std::vector<std::string> keys = store_.Keys();
  std::vector<std::string> expected;
  for (const auto& f : FixtureFiles()) expected.push_back(f.key);
  // std::string orders its chars as unsigned bytes, the same order the store promises, so the keys
  // starting with "/\xEF" come after "/templates/...".
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(store_.size(), expected.size());
  // Every key finds its own entry (the binary search at both ends and between).
  for (const auto& f : FixtureFiles()) EXPECT_EQ(store_.Lookup(f.key), f.data) << f.key;
}

// A bad escape loses only its '%': in "%%41" the first '%' is followed by "%4", which is not two
// hex digits, so it becomes U+FFFD, and reading resumes at "%41", giving "A".
TEST(PercentDecodeUtf8, DecodesAndReplacesInvalidSequences) {
  const std::string r = kFffd;
  struct Case {
    std::string in;
    std::string out;
  };
  // The number of replacements follows from how far a sequence could still be valid. E2 82 is a
  // correct start of a three-byte character, so it gives one U+FFFD; E0 cannot be followed by 80,
  // so E0 80 AF gives three.
  const Case cases[] = {
      {"", ""},
      {"/plain/path.png", "/plain/path.png"},
      {"%41%2f%2F", "A//"},
      {"%C3%B1", "\xC3\xB1"},
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},  // four bytes, U+1F600
      {"%00", "\0"s},
      {"\xC3\xB1", "\xC3\xB1"},              // raw UTF-8 passes
      // Bad or truncated escapes: the '%' becomes U+FFFD, the rest is read on.
      {"%", r},
      {"a%", "a" + r},
      {"%4", r + "4"},
      {"%G1", r + "G1"},
      {"%%41", r + "A"},
      // Invalid UTF-8, one U+FFFD per maximal invalid subpart.
      {"%C3", r},
      {"%C3%28", r + "("},
      {"%E2%82", r},
      {"%E2%82A", r + "A"},
      {"%80", r},
      {"%BF%BF", r + r},
      {"%FF", r},
      {"%F5%80", r + r},
      {"%C0%AF", r + r},              // overlong '/'
      {"%E0%80%AF", r + r + r},       // overlong, three bytes
      {"%F0%80%80%AF", r + r + r + r},
      {"%ED%A0%80", r + r + r},       // a surrogate
      {"%F4%90%80%80", r + r + r + r},  // above U+10FFFF
      {"%F4%8F%BF%BF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF itself is fine
      {"\xFF" "a", r + "a"},          // raw invalid byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PercentDecodeUtf8(c.in), c.out);
  }
}

TEST(ContentTypes, SignaturesAndExtensions) {
  EXPECT_EQ(SniffContentType("GIF89a..."), "image/gif");
  EXPECT_EQ(SniffContentType("RIFF\1\0\0\0WEBPVP8 "s), "image/webp");
  // "RIFF" alone is not enough; the bytes at offset 8 must read "WEBP".
  EXPECT_EQ(SniffContentType("RIFF\1\0\0\0WAVE"s), "");
  EXPECT_EQ(SniffContentType("\xFF\xD8"), "");  // too short for JPEG
  EXPECT_EQ(SniffContentType(""), "");
  EXPECT_EQ(SniffContentType("<!doctype html>"), "");
  struct Case {
    std::string path;
    std::string type;
  };
  // Only the last extension counts, so "/a.js.map" is not a script, and "/js" has no dot and
  // therefore no extension.
  const Case cases[] = {
      {"/a.js", "text/javascript; charset=utf-8"},
      {"/a.cjs", "text/javascript; charset=utf-8"},
      {"/a.mjs", "text/javascript; charset=utf-8"},
      {"/a.css", "text/css; charset=utf-8"},
      {"/a.html", "text/html; charset=utf-8"},
      {"/a.json", "application/json"},
      {"/a.svg", "image/svg+xml"},
      {"/a.js.map", "text/html; charset=utf-8"},
      {"/a.txt", "text/html; charset=utf-8"},
      {"/js", "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentTypeForPath(c.path), c.type) << c.path;
}

// Blobs that must be refused whole. Each starts from a valid two-entry blob
// and breaks one thing.
TEST(StoreValidation, RejectsMalformedBlobs) {
  std::string good = PackOrDie({{"/a", "first"}, {"/b", "second"}});
  ASSERT_TRUE(Store(Bytes(good)).valid());
  // Writes v as eight little-endian bytes, lowest first: 0x0102 is stored as 02 01 and six zeros.
  auto put_u64 = [](std::string* s, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) (*s)[at + i] = static_cast<char>(v >> (8 * i));
  };
  // The index records follow the header back to back. The patches below use a record's key offset
  // at byte 0 and its frame offset at byte 8.
  const size_t rec0 = format::kHeaderSize, rec1 = rec0 + format::kRecordSize;
  struct Case {
    const char* name;
    std::string blob;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", ""});
  cases.push_back({"header only, cut", good.substr(0, 10)});
  cases.push_back({"bad magic", "X" + good.substr(1)});
  // Leaves the first record whole and only five bytes of the second.
  cases.push_back({"index cut", good.substr(0, rec1 + 5)});
  {
    std::string b = good;
    b[8] = '\x7f';  // count far beyond the blob
    cases.push_back({"count too large", b});
  }
  {
    std::string b = good;
    // The offset alone does not pass the end, so the check has to take in the key's length.
    put_u64(&b, rec0, b.size());  // key starts at the very end, length 2
    cases.push_back({"key out of bounds", b});
  }
  {
    std::string b = good;
    put_u64(&b, rec1 + 8, b.size() - 1);  // frame runs past the end
    cases.push_back({"frame out of bounds", b});
  }
  {
    std::string b = good;
    // Both records are copied out before either is overwritten. Swapping whole records keeps each
    // key and frame in bounds, so only the order is wrong.
    std::string r0 = b.substr(rec0, format::kRecordSize), r1 = b.substr(rec1, format::kRecordSize);
    b.replace(rec0, r1.size(), r1);
    b.replace(rec1, r0.size(), r0);
    cases.push_back({"keys out of order", b});
  }
  {
    std::string b = good;
    // Two equal keys are in ascending order but not strictly, which is what the index requires.
    b.replace(rec1, format::kRecordSize, b.substr(rec0, format::kRecordSize));
    cases.push_back({"duplicate key", b});
  }
  {
    std::string b = good;
    b[b.find("/a")] = 'a';
    cases.push_back({"key without slash", b});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store s(Bytes(c.blob));
    EXPECT_FALSE(s.valid());
    EXPECT_NE(s.error(), nullptr);
    // A refused blob must act like an empty store, even where its record for "/a" is still intact.
    EXPECT_TRUE(s.Keys().empty());
    EXPECT_FALSE(s.Lookup("/a"));
    EXPECT_FALSE(s.Serve("orvanti://localhost/a"));
  }
}

TEST(StoreValidation, CorruptFrameIsAbsentNotFatal) {
  std::string blob = PackOrDie({{"/index.html", kIndex}, {"/x.js", std::string(5000, 'x')}});
  Store intact(Bytes(blob));
  // Confirms that the frame decodes before the damage, so the failure below comes from the
  // overwritten bytes.
  ASSERT_TRUE(intact.Lookup("/x.js"));
  // Overwrite the tail of the blob (the last frame, "/x.js") with garbage.
  std::string broken = blob;
  for (size_t i = broken.size() - 6; i < broken.size(); ++i) broken[i] = '\xAA';
  Store store(Bytes(broken));
  // Construction does not decode frames, so the damage shows only at Lookup.
  ASSERT_TRUE(store.valid());
  EXPECT_FALSE(store.Lookup("/x.js"));
  // Serving it falls back to the entry document rather than failing.
  auto r = store.Serve("orvanti://localhost/x.js");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, kIndex);
  EXPECT_EQ(r->kind, Kind::kDocument);
}

TEST(StoreValidation, EmptyButValidStoreAndCopies) {
  // Packing no files still yields a header, so this blob is valid with zero entries, unlike the
  // default-constructed store below, which has no blob.
  std::string blob = PackOrDie({});
  Store empty(Bytes(blob));
  EXPECT_TRUE(empty.valid());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_FALSE(empty.Serve("orvanti://localhost/"));
  Store def;
  EXPECT_FALSE(def.valid());

  std::string two = PackOrDie({{"/index.html", kIndex}});
  Store a(Bytes(two));
  Store b = a;  // a copy views the same blob
  EXPECT_EQ(b.Lookup("/index.html"), kIndex);
}

}  // namespace
}  // namespace orvanti::ui_store
