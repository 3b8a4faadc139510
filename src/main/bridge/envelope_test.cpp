/*
 * Checks the request envelope from both ends: which texts parse and into what, what a refusal
 * carries, how replies are written, how long text is cut, and which senders are accepted. Most
 * tests walk a table of cases, with SCOPED_TRACE naming the one that failed. Parser tests first
 * ask which alternative the returned variant holds, because std::get on the other one throws.
 * Reply tests mostly parse the text again and compare JSON values, so member order and spacing do
 * not matter. The tests share no state and can run in any order.
 */
#include "bridge/envelope.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>
#include <variant>

namespace orvanti::bridge {
namespace {

using nlohmann::json;

// One text that must be refused. A nullopt id is an expectation too: the parser must then report
// no id at all rather than a guess such as 0.
struct BadCase {
  const char* name;
  std::string text;
  std::optional<int64_t> id;  // the id the error reply must carry
};

// Builds a valid envelope with `depth` arrays inside args.x. The envelope and args are levels 1
// and 2, so the innermost array sits at depth + 2: Nested(126) reaches level 128, and Nested(129)
// reaches 131.
std::string Nested(int depth) {
  std::string s = R"({"id":1,"method":"m","args":{"x":)";
  for (int i = 0; i < depth; ++i) s += '[';
  for (int i = 0; i < depth; ++i) s += ']';
  return s + "}}";
}

// Each refusal needs the right code, the right id and a message. The id matters most: it is what
// ties the error reply to the waiting call.
TEST(ParseEnvelope, RejectsMalformedRequests) {
  // The expected id depends on what comes first. A truncated text still yields 1 because its id
  // was read before the end, while bad UTF-8 ahead of the id yields none. An id inside args or
  // inside a top-level array does not count. 9223372036854775808 is one more than int64_t can
  // hold, so it is no usable id. An args of null is refused although an absent args is accepted.
  const BadCase cases[] = {
      {"empty", "", std::nullopt},
      {"not json", "openPath /tmp", std::nullopt},
      {"truncated", R"({"id":1,"method":"openPath")", 1},
      {"trailing data", R"({"id":1,"method":"m"} {"id":2,"method":"m"})", 1},
      {"array", R"([{"id":1,"method":"m"}])", std::nullopt},
      {"string", R"("{\"id\":1}")", std::nullopt},
      {"number", "17", std::nullopt},
      {"no id", R"({"method":"m"})", std::nullopt},
      {"string id", R"({"id":"1","method":"m"})", std::nullopt},
      {"fractional id", R"({"id":1.5,"method":"m"})", std::nullopt},
      {"id beyond int64", R"({"id":9223372036854775808,"method":"m"})", std::nullopt},
      {"no method", R"({"id":3})", 3},
      {"empty method", R"({"id":3,"method":""})", 3},
      {"method not text", R"({"id":3,"method":7})", 3},
      {"args an array", R"({"id":4,"method":"m","args":[1]})", 4},
      {"args text", R"({"id":4,"method":"m","args":"x"})", 4},
      {"args null", R"({"id":4,"method":"m","args":null})", 4},
      {"token a number", R"({"id":5,"method":"m","token":5})", 5},
      {"token an object", R"({"id":5,"method":"m","token":{}})", 5},
      {"invalid utf-8", "{\"id\":6,\"method\":\"m\xff\"}", 6},
      {"invalid utf-8 before the id", "{\"method\":\"m\xff\",\"id\":6}", std::nullopt},
      {"nested too deep", Nested(kMaxNesting + 1), 1},
      {"nested too deep before the id", R"({"method":"m","args":)" + std::string(kMaxNesting + 1, '[') +
                                            std::string(kMaxNesting + 1, ']') + R"(,"id":2})", std::nullopt},
      {"broken after the id", R"({"method":"m","id":7,"args":{"x":})", 7},
      {"an id only inside args", R"({"method":"m","args":{"id":8},)", std::nullopt},
      {"an id that is not an integer, then broken", R"({"id":"8","method":)", std::nullopt},
      {"an id beyond int64, then broken", R"({"id":9223372036854775808,"method":)", std::nullopt},
      {"an array holding an id", R"([{"id":1,"method":"m"})", std::nullopt},
      {"a million brackets", std::string(1 << 20, '['), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = ParseEnvelope(c.text);
    // ASSERT leaves the whole test at the first text that was accepted, so the cases after it do
    // not run; the EXPECT checks below let the loop go on.
    ASSERT_TRUE(std::holds_alternative<EnvelopeError>(parsed));
    const auto& err = std::get<EnvelopeError>(parsed);
    EXPECT_EQ(err.code, "host/bad-request");
    // Compares two optionals, so an id that is missing, wrong or reported where none was readable
    // fails alike.
    EXPECT_EQ(err.id, c.id);
    EXPECT_FALSE(err.message.empty());
  }
}

TEST(ParseEnvelope, AcceptsWellFormedRequests) {
  {
    auto parsed = ParseEnvelope(R"({"id":17,"method":"store.set","args":{"path":"a/b","merge":true},"token":"t"})");
    ASSERT_TRUE(std::holds_alternative<Envelope>(parsed));
    const auto& env = std::get<Envelope>(parsed);
    EXPECT_EQ(env.id, 17);
    EXPECT_EQ(env.method, "store.set");
    // The nested braces become a JSON object because each inner list is a pair that starts with a
    // string. Objects compare by content, not by the order of members in the text.
    EXPECT_EQ(env.args, json({{"path", "a/b"}, {"merge", true}}));
    EXPECT_EQ(env.token, "t");
  }
  {
    // Absent args become {}, absent token null, unknown members are ignored.
    auto parsed = ParseEnvelope(R"( {"id":-2,"method":"openPath","extra":[1,2]} )");
    ASSERT_TRUE(std::holds_alternative<Envelope>(parsed));
    const auto& env = std::get<Envelope>(parsed);
    // Ids may be negative; only the int64_t range limits them. The blanks around this envelope are
    // not trailing data either.
    EXPECT_EQ(env.id, -2);
    EXPECT_TRUE(env.args.is_object());
    EXPECT_TRUE(env.args.empty());
    EXPECT_TRUE(env.token.is_null());
  }
  {
    // An explicit null token is as good as an absent one, unlike args, where null is refused.
    auto parsed = ParseEnvelope(R"({"id":1,"method":"m","token":null})");
    ASSERT_TRUE(std::holds_alternative<Envelope>(parsed));
    EXPECT_TRUE(std::get<Envelope>(parsed).token.is_null());
  }
  // Exactly at the nesting limit is still fine (args itself is one level
  // inside the envelope, so the innermost array sits at kMaxNesting).
  EXPECT_TRUE(std::holds_alternative<Envelope>(ParseEnvelope(Nested(kMaxNesting - 2))));
  // Brackets inside strings do not count towards the nesting.
  const std::string brackets = R"({"id":1,"method":"m","args":{"s":")" + std::string(1000, '[') + R"("}})";
  // The 1000 brackets are far over kMaxNesting, so a depth count that ignored string quoting would
  // refuse this text.
  EXPECT_TRUE(std::holds_alternative<Envelope>(ParseEnvelope(brackets)));
}

// Tests the cap from both sides with otherwise valid envelopes, so only the length can decide.
TEST(ParseEnvelope, SizeCapIsOnTheWholeText) {
  const std::string head = R"({"id":9,"method":"storage.upload","args":{"base64":")";
  const std::string tail = R"("}})";
  // The filler takes what head and tail leave: 33554432 - 52 - 3 = 33554377 letters, which makes
  // the total exactly the cap.
  std::string at_cap = head + std::string(kMaxEnvelopeBytes - head.size() - tail.size(), 'A') + tail;
  // Guards the arithmetic above; if the text were shorter, the test would no longer touch the
  // limit.
  ASSERT_EQ(at_cap.size(), kMaxEnvelopeBytes);
  EXPECT_TRUE(std::holds_alternative<Envelope>(ParseEnvelope(at_cap)));

  // One letter more, so the text is kMaxEnvelopeBytes + 1 bytes long and is the smallest that must
  // be refused.
  std::string over = head + std::string(kMaxEnvelopeBytes - head.size() - tail.size() + 1, 'A') + tail;
  auto parsed = ParseEnvelope(over);
  ASSERT_TRUE(std::holds_alternative<EnvelopeError>(parsed));
  EXPECT_EQ(std::get<EnvelopeError>(parsed).code, "host/bad-request");
  // The refusal carries the id, so the page's call settles; also when the id
  // comes after the payload.
  EXPECT_EQ(std::get<EnvelopeError>(parsed).id, 9);
  // The filler alone is as long as the cap, so the id lies beyond the first kMaxEnvelopeBytes
  // bytes. Looking for the id only within the cap would miss it.
  const std::string id_last = R"({"method":"storage.upload","args":{"base64":")" +
                              std::string(kMaxEnvelopeBytes, 'A') + R"("},"id":10})";
  parsed = ParseEnvelope(id_last);
  ASSERT_TRUE(std::holds_alternative<EnvelopeError>(parsed));
  EXPECT_EQ(std::get<EnvelopeError>(parsed).id, 10);
  // Over the cap and not an object: nothing to answer to but the null id.
  parsed = ParseEnvelope(std::string(kMaxEnvelopeBytes + 1, ' ') + "[]");
  ASSERT_TRUE(std::holds_alternative<EnvelopeError>(parsed));
  EXPECT_EQ(std::get<EnvelopeError>(parsed).id, std::nullopt);
}

// Puts the same marker text where three different checks fail: inside a token of the wrong type,
// as an args that is not an object, and in text that is not JSON.
TEST(ParseEnvelope, ErrorMessagesNeverEchoTheRequest) {
  const std::string secret = "s3cr3t-refresh-token-value";
  const std::string texts[] = {
      R"({"id":1,"method":"m","token":{"t":")" + secret + R"("}})",
      R"({"id":1,"method":"m","args":")" + secret + R"("})",
      "not json " + secret,
  };
  for (const auto& text : texts) {
    auto parsed = ParseEnvelope(text);
    ASSERT_TRUE(std::holds_alternative<EnvelopeError>(parsed));
    // find gives npos when the marker is nowhere in the message, so even an excerpt of the request
    // that contains it whole fails the test.
    EXPECT_EQ(std::get<EnvelopeError>(parsed).message.find(secret), std::string::npos);
  }
}

// A reply keeps its members even when they are null: a call without a result still gets "value",
// and an error without a usable id still gets "id".
TEST(Replies, HaveTheProtocolShape) {
  EXPECT_EQ(json::parse(ToText(ValueReply(3, json{{"base64", "AA=="}}))),
            json::parse(R"({"id":3,"ok":true,"value":{"base64":"AA=="}})"));
  EXPECT_EQ(json::parse(ToText(ValueReply(4, nullptr))), json::parse(R"({"id":4,"ok":true,"value":null})"));
  EXPECT_EQ(json::parse(ToText(ErrorReply(std::nullopt, "host/bad-request", "No."))),
            json::parse(R"({"id":null,"ok":false,"error":{"code":"host/bad-request","message":"No."}})"));
}

// Base64ValueReplyText writes its JSON by hand, so its text is parsed and held against the
// ValueReply it stands in for.
TEST(Replies, Base64ReplyTextIsTheSameReply) {
  // The last id is 2^53 + 1, which a double cannot hold; it would change if the id passed through
  // floating point on its way into the text.
  for (const int64_t id : {int64_t{0}, int64_t{-7}, int64_t{9007199254740993}}) {
    // Covers no data, padding, a whole number of groups, and the two alphabet characters that are
    // not letters or digits.
    for (const char* b64 : {"", "AA==", "Zm9vYmFy", "+/+/"}) {
      EXPECT_EQ(json::parse(Base64ValueReplyText(id, b64)), ValueReply(id, json{{"base64", b64}}))
          << id << " " << b64;
    }
  }
}

TEST(Replies, BytesReplyTextIsTheBase64ReplyOfTheBytes) {
  // Every remainder of the last group, the whole alphabet, bytes that are
  // not text.
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  // The inputs leave 0, 1 or 2 bytes after the last group of three. The NUL needs its explicit
  // length, as a plain literal would end before it. The bytes fb ff bf split into the six-bit
  // values 62, 63, 62, 63, hence "+/+/".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {std::string("\0", 1), "AA=="},
      {"fo", "Zm8="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const int64_t id : {int64_t{0}, int64_t{-7}, int64_t{9007199254740993}}) {
    for (const auto& [bytes, b64] : cases) {
      // Compares the texts themselves, not parsed JSON: both builders must give the same bytes,
      // spacing included.
      EXPECT_EQ(BytesValueReplyText(id, bytes), Base64ValueReplyText(id, b64)) << id << " " << b64;
    }
  }
  const json reply = json::parse(BytesValueReplyText(5, all));
  const std::string b64 = reply["value"]["base64"];
  // 256 bytes make 85 groups of three and one byte over, so 86 groups of four characters: 344. The
  // tail checked below starts at 336 and covers bytes 252 to 255.
  ASSERT_EQ(b64.size(), 344u);
  EXPECT_EQ(b64.substr(0, 8), "AAECAwQF");
  EXPECT_EQ(b64.substr(336), "/P3+/w==");
}

TEST(Replies, AppendBase64KeepsWhatIsThere) {
  std::string out = "head:";
  // Three bytes fill the group "Zm9v" and the fourth becomes "Yg==", all placed after the text
  // already in `out`.
  AppendBase64("foob", &out);
  EXPECT_EQ(out, "head:Zm9vYg==");
}

TEST(Replies, InvalidUtf8IsReplacedNotThrown) {
  // A file name with a byte that is not UTF-8 must still produce a reply.
  const std::string text = ToText(ValueReply(1, std::string("/tmp/a\xff" "b")));
  // The three bytes are U+FFFD in UTF-8. The literal is split before "b" because b is a hex digit
  // and would be read as part of the escape.
  EXPECT_EQ(json::parse(text)["value"], "/tmp/a\xEF\xBF\xBD" "b");
}

// A large reply goes to the page in parts, each made into a string on its
// own: a part must never end inside a character.
TEST(Replies, PartsNeverCutACharacter) {
  // `ends` holds end offsets in bytes, not lengths: {4, 8, 9} means parts of 4, 4 and 1 bytes.
  struct Case {
    const char* name;
    std::string text;
    size_t most;
    std::vector<size_t> ends;
  };
  const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
  // When the limit falls inside a character, the cut moves back to where that character starts. In
  // "ab", euro, "cd" a cut at 4 would split the euro sign at bytes 2 to 4, so the first part ends
  // at 2; the next may reach 6, and 7 is the end.
  const Case cases[] = {
      {"empty", "", 4, {}},
      {"shorter than a part", "abc", 4, {3}},
      {"exact parts", "abcdefgh", 4, {4, 8}},
      {"a remainder", "abcdefghi", 4, {4, 8, 9}},
      {"two bytes across the cut", "abc" + e_acute + "d", 4, {3, 6}},
      {"three bytes across the cut", "ab" + euro + "cd", 4, {2, 6, 7}},
      {"four bytes, just fitting", smile + smile, 4, {4, 8}},
      {"four bytes across the cut", "a" + smile + "b", 4, {1, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PartEnds(c.text, c.most), c.ends);
  }
}

// The frame flag and the address must both pass. The sub-frame case uses an address that is
// accepted elsewhere in the table, so there only the flag can refuse it.
TEST(SenderAllowed, OnlyTheMainFrameOfTheAppsOwnOrigin) {
  struct Case {
    bool main_frame;
    const char* uri;
    bool allowed;
  };
  // After "localhost" the text must end or go on with '/', '?' or '#'. That is why a longer host
  // name, a port or an '@' is refused, even though the text starts like an accepted one. Letter
  // case counts as well.
  const Case cases[] = {
      {true, "orvanti://localhost", true},
      {true, "orvanti://localhost/", true},
      {true, "orvanti://localhost/protected?x=1#top", true},
      {true, "orvanti://localhost?q", true},
      {true, "orvanti://localhost#f", true},
      {false, "orvanti://localhost/", false},            // a sub-frame
      {true, "https://localhost/", false},               // another scheme
      {true, "http://localhost/", false},
      {true, "file:///home/u/index.html", false},
      {true, "data:text/html,<p>x</p>", false},
      {true, "about:blank", false},
      {true, "", false},
      {true, "orvanti://localhost.evil.example/", false},  // another host
      {true, "orvanti://localhostx/", false},
      {true, "orvanti://evil.example/", false},
      {true, "orvanti://localhost:8080/", false},          // a port
      {true, "orvanti://localhost@evil.example/", false},  // user info
      {true, "orvanti://user@localhost/", false},
      {true, "orvanti:/localhost/", false},
      {true, "xorvanti://localhost/", false},
      {true, "ORVANTI://LOCALHOST/", false},  // WebKit reports the canonical lower-case form
      // Where a redirect ended is what counts, not where it started.
      {true, "https://evil.example/?from=orvanti://localhost/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(SenderAllowed(c.main_frame, c.uri), c.allowed);
  }
}

}  // namespace
}  // namespace orvanti::bridge
