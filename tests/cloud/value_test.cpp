/*
 * Checks how typed JSON values, such as {"integerValue":"1"}, are normalized, ordered, merged and
 * converted to and from text. Most tests are tables walked by a loop, with the input text streamed
 * into the failure message. The ordering and normalization tests first pass their inputs through
 * Canonicalize, since that is the form they compare. The merge, timestamp and base64 tests call
 * their functions directly on literal data. No state is shared between tests.
 */
#include "cloud/value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanti::cloud {
namespace {

// Parses the text and returns its canonical form. An empty message means success. A refusal is
// recorded with EXPECT_EQ, so the test carries on with whatever Canonicalize left in `out`; text
// that isn't JSON makes Json::parse throw instead.
Json V(const std::string& text) {
  Json raw = Json::parse(text);
  Json out;
  std::string err = Canonicalize(raw, "", &out).message;
  EXPECT_EQ(err, "") << text;
  return out;
}

// Values in the store's ascending order; values in one group are equal.
TEST(ValueOrder, TableOfGroupsInAscendingOrder) {
  // A group's index is its rank, so a new value must go in at its sorted place. Neighbours are
  // chosen to catch shortcuts: 9007199254740993 is 2^53+1, which a double can't hold, so comparing
  // integers as doubles would make it equal to the group before. Likewise "12" sorts before "2"
  // because strings compare by character and not as numbers, and a map {a:1,b:null} comes before
  // {a:2} because the first differing value decides before the number of keys.
  const std::vector<std::vector<std::string>> groups = {
      {R"({"nullValue":null})"},
      {R"({"booleanValue":false})"},
      {R"({"booleanValue":true})"},
      {R"({"doubleValue":"NaN"})", R"({"doubleValue":NaN})" /* replaced below */},
      {R"({"doubleValue":"-Infinity"})"},
      {R"({"integerValue":"-9223372036854775808"})"},
      {R"({"doubleValue":-1.5})"},
      {R"({"integerValue":"-1"})", R"({"doubleValue":-1.0})"},
      {R"({"integerValue":"0"})", R"({"doubleValue":0.0})", R"({"doubleValue":-0.0})", R"({"integerValue":0})"},
      {R"({"doubleValue":1e-300})"},
      {R"({"integerValue":"1"})", R"({"doubleValue":1})"},
      {R"({"doubleValue":1.5})"},
      {R"({"integerValue":"2"})"},
      {R"({"doubleValue":9007199254740992.0})", R"({"integerValue":"9007199254740992"})"},
      {R"({"integerValue":"9007199254740993"})"},
      {R"({"integerValue":"9223372036854775807"})"},
      {R"({"doubleValue":9223372036854775808.0})"},
      {R"({"doubleValue":"Infinity"})"},
      {R"({"timestampValue":"1970-01-01T00:00:00Z"})", R"({"timestampValue":"1970-01-01T01:00:00+01:00"})"},
      {R"({"timestampValue":"2026-12-31T05:00:00.000001Z"})"},
      {R"({"timestampValue":"2026-12-31T05:00:00.5Z"})", R"({"timestampValue":"2026-12-31T05:00:00.500000Z"})"},
      {R"({"stringValue":""})"},
      {R"({"stringValue":"0"})"},
      {R"({"stringValue":"12"})"},
      {R"({"stringValue":"2"})"},
      {R"({"stringValue":"Z"})"},
      {R"({"stringValue":"a"})"},
      {R"({"stringValue":"z"})"},
      {R"({"stringValue":"\u00e9"})"},
      {R"({"bytesValue":""})"},
      {R"({"bytesValue":"AA=="})"},
      {R"({"bytesValue":"AAE="})"},
      {R"({"referenceValue":"projects/p/databases/(default)/documents/a/b"})"},
      {R"({"geoPointValue":{"latitude":-10,"longitude":5}})"},
      {R"({"geoPointValue":{"latitude":1,"longitude":-5}})"},
      {R"({"arrayValue":{}})", R"({"arrayValue":{"values":[]}})"},
      {R"({"arrayValue":{"values":[{"integerValue":"1"}]}})", R"({"arrayValue":{"values":[{"doubleValue":1.0}]}})"},
      {R"({"arrayValue":{"values":[{"integerValue":"1"},{"nullValue":null}]}})"},
      {R"({"arrayValue":{"values":[{"integerValue":"2"}]}})"},
      {R"({"mapValue":{}})"},
      {R"({"mapValue":{"fields":{"a":{"integerValue":"1"}}}})"},
      {R"({"mapValue":{"fields":{"a":{"integerValue":"1"},"b":{"nullValue":null}}}})"},
      {R"({"mapValue":{"fields":{"a":{"integerValue":"2"}}}})"},
      {R"({"mapValue":{"fields":{"b":{"nullValue":null}}}})"},
  };
  std::vector<std::pair<size_t, Json>> all;
  for (size_t g = 0; g < groups.size(); ++g)
    for (const std::string& text : groups[g]) {
      // A bare NaN is not valid JSON and Json::parse would throw on it, so that entry is built in
      // code. The quoted form ends in NaN"} and doesn't match this search, so it takes the normal
      // path.
      if (text.find("NaN}") != std::string::npos) {
        Json out;
        ASSERT_EQ(Canonicalize(Json{{"doubleValue", std::nan("")}}, "", &out).message, "");
        all.emplace_back(g, out);
        continue;
      }
      all.emplace_back(g, V(text));
    }
  // Compares every value with every other in both directions and with itself, so a comparison that
  // is right only for neighbours or only one way round still fails.
  for (const auto& [ga, a] : all)
    for (const auto& [gb, b] : all) {
      // Compare has to return exactly -1, 0 or 1, not just a number of the right sign. Integer -1
      // and double -1.0 share group 7, so 0 is wanted and Equal must agree.
      int want = ga < gb ? -1 : (ga > gb ? 1 : 0);
      EXPECT_EQ(Compare(a, b), want) << a.dump() << " vs " << b.dump();
      EXPECT_EQ(Equal(a, b), want == 0) << a.dump() << " vs " << b.dump();
    }
}

TEST(ValueCanonical, AcceptedFormsAreNormalized) {
  // Each pair is input, then canonical form. 06:30:00.123 at +01:30 becomes 05:00:00.123000Z: the
  // offset is subtracted and the fraction padded to six digits. Digits past the sixth are cut off,
  // not rounded, so .123456789 gives .123456 rather than .123457.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"integerValue":42})", R"({"integerValue":"42"})"},
      {R"({"integerValue":"-007"})", R"({"integerValue":"-7"})"},
      {R"({"doubleValue":"Infinity"})", R"({"doubleValue":"Infinity"})"},
      {R"({"timestampValue":"2026-12-31T06:30:00.123+01:30"})", R"({"timestampValue":"2026-12-31T05:00:00.123000Z"})"},
      {R"({"timestampValue":"2026-12-31T05:00:00.123456789Z"})", R"({"timestampValue":"2026-12-31T05:00:00.123456Z"})"},
      {R"({"timestampValue":"1969-12-31T23:59:59.5Z"})", R"({"timestampValue":"1969-12-31T23:59:59.500000Z"})"},
      {R"({"arrayValue":{}})", R"({"arrayValue":{"values":[]}})"},
      {R"({"mapValue":{}})", R"({"mapValue":{"fields":{}}})"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(V(in), Json::parse(want)) << in;
}

TEST(ValueCanonical, MalformedValuesAreRefusedWithAReason) {
  std::string deep = R"({"nullValue":null})";
  // Each pass wraps the value in one more map, giving 25 nested maps around a null. This shows
  // that such depth is refused, but not where the limit lies.
  for (int i = 0; i < 25; ++i) deep = R"({"mapValue":{"fields":{"x":)" + deep + "}}}";
  // Each entry is well-formed JSON, so the refusal must come from Canonicalize and not from the
  // parser. Several sit just past a limit: 9223372036854775808 is one more than the largest int64,
  // 2026 has no 29 February, and latitude 91 is one degree too far.
  const std::vector<std::string> cases = {
      R"("text")",
      R"({})",
      R"({"stringValue":"a","integerValue":"1"})",
      R"({"stringValue":5})",
      R"({"integerValue":"12x"})",
      R"({"integerValue":"9223372036854775808"})",
      R"({"integerValue":1.5})",
      R"({"doubleValue":"1.5"})",
      R"({"booleanValue":"true"})",
      R"({"nullValue":0})",
      R"({"timestampValue":"2026-02-29T00:00:00Z"})",
      R"({"timestampValue":"2026-12-31 05:00:00Z"})",
      R"({"timestampValue":"2026-12-31T05:00:00"})",
      R"({"timestampValue":"2026-12-31T24:00:00Z"})",
      R"({"bytesValue":"abc"})",
      R"({"geoPointValue":{"latitude":91,"longitude":0}})",
      R"({"arrayValue":{"values":[{"arrayValue":{"values":[]}}]}})",
      R"({"arrayValue":{"values":[5]}})",
      R"({"mapValue":{"fields":[]}})",
      R"({"mapValue":{"fields":{"":{"nullValue":null}}}})",
      R"({"secretValue":1})",
      deep,
  };
  for (const std::string& text : cases) {
    Json out;
    EXPECT_NE(Canonicalize(Json::parse(text), "f", &out).message, "") << text;
  }
}

TEST(ValueMerge, SetsOnlyGivenFieldsAndMapKeys) {
  struct Case {
    const char* name;
    const char* dst;
    const char* src;
    const char* want;
  };
  // Maps merge key by key at each depth, while arrays and scalars are replaced whole. An empty
  // source map is the exception: it clears the target map instead of leaving it unchanged.
  const Case cases[] = {
      {"new field added, others kept", R"({"a":{"integerValue":"1"}})", R"({"b":{"stringValue":"x"}})",
       R"({"a":{"integerValue":"1"},"b":{"stringValue":"x"}})"},
      {"scalar replaced", R"({"a":{"integerValue":"1"}})", R"({"a":{"stringValue":"x"}})",
       R"({"a":{"stringValue":"x"}})"},
      {"map merged key by key",
       R"({"settings":{"mapValue":{"fields":{"lang":{"stringValue":"es"},"current_template":{"stringValue":"0"}}}}})",
       R"({"settings":{"mapValue":{"fields":{"lang":{"stringValue":"en"}}}}})",
       R"({"settings":{"mapValue":{"fields":{"lang":{"stringValue":"en"},"current_template":{"stringValue":"0"}}}}})"},
      {"nested maps merged recursively",
       R"({"m":{"mapValue":{"fields":{"n":{"mapValue":{"fields":{"x":{"integerValue":"1"},"y":{"integerValue":"2"}}}}}}}})",
       R"({"m":{"mapValue":{"fields":{"n":{"mapValue":{"fields":{"y":{"integerValue":"3"}}}}}}}})",
       R"({"m":{"mapValue":{"fields":{"n":{"mapValue":{"fields":{"x":{"integerValue":"1"},"y":{"integerValue":"3"}}}}}}}})"},
      {"map replaces a scalar", R"({"m":{"integerValue":"1"}})",
       R"({"m":{"mapValue":{"fields":{"k":{"nullValue":null}}}}})",
       R"({"m":{"mapValue":{"fields":{"k":{"nullValue":null}}}}})"},
      {"empty map replaces a map", R"({"m":{"mapValue":{"fields":{"k":{"nullValue":null}}}}})",
       R"({"m":{"mapValue":{"fields":{}}}})", R"({"m":{"mapValue":{"fields":{}}}})"},
      {"array replaced whole", R"({"a":{"arrayValue":{"values":[{"integerValue":"1"},{"integerValue":"2"}]}}})",
       R"({"a":{"arrayValue":{"values":[{"integerValue":"3"}]}}})",
       R"({"a":{"arrayValue":{"values":[{"integerValue":"3"}]}}})"},
  };
  for (const Case& c : cases) {
    Json dst = Json::parse(c.dst);
    // Both arguments are bare field maps, without an outer mapValue, and the merge changes `dst`
    // in place.
    MergeFields(&dst, Json::parse(c.src));
    EXPECT_EQ(dst, Json::parse(c.want)) << c.name;
  }
}

TEST(ValueTimestamp, FormatInvertsParseAcrossTheRange) {
  // The texts must already have six fraction digits and a Z, because the result is compared as
  // text. 1969-12-31T23:59:59.999999Z is -1 microsecond, which catches division that rounds
  // towards zero.
  for (const char* t : {"0001-01-01T00:00:00.000000Z", "1969-12-31T23:59:59.999999Z", "2000-02-29T12:34:56.000001Z",
                        "9999-12-31T23:59:59.999999Z"}) {
    int64_t us;
    ASSERT_TRUE(ParseTimestamp(t, &us)) << t;
    EXPECT_EQ(FormatTimestamp(us), t);
  }
  int64_t us;
  EXPECT_FALSE(ParseTimestamp("0000-12-31T23:59:59Z", &us));
  // The local year is 9999, but in UTC this is 00:59:59 in year 10000, so the range has to be
  // checked after the offset is applied.
  EXPECT_FALSE(ParseTimestamp("9999-12-31T23:59:59-01:00", &us));
}

TEST(ValueBase64, RoundTripsAndRejectsMalformedText) {
  // Lengths 0 to 3 cover each padding case. The last string needs its explicit length, since it
  // starts with a NUL that would otherwise end it at once.
  for (std::string s : {std::string(), std::string("a"), std::string("ab"), std::string("abc"), std::string("\0\xff\x80", 3)}) {
    std::string back;
    ASSERT_TRUE(DecodeBase64(EncodeBase64(s), &back));
    EXPECT_EQ(back, s);
  }
  std::string out;
  // In order: a lone character, data after padding, too much padding, a line break, the URL-safe
  // alphabet, and padding at the start.
  for (const char* bad : {"a", "ab=c", "a===", "ab\ncd", "a-_b", "=abc"}) EXPECT_FALSE(DecodeBase64(bad, &out)) << bad;
}

}  // namespace
}  // namespace orvanti::cloud
