/*
 * Turns request text into a checked Envelope or an EnvelopeError, and builds the text of replies.
 * ParseEnvelope tests size, then bracket depth, before the JSON tree is built. When one of these
 * tests or the parse refuses the text, ReadableId streams through it to find the id for the error.
 * The reply helpers write the fixed JSON around base64 by hand, PartEnds finds cut points in a
 * long text, and SenderAllowed decides by frame and origin whether a sender is accepted.
 */
#include "bridge/envelope.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "host_config.h"

namespace orvanti::bridge {
namespace {

using nlohmann::json;

// Deepest nesting of '[' / '{' outside strings. Scans once, so that a text
// of millions of brackets is refused before the parser builds anything.
int MaxNesting(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so an escaped quote does not end the string and brackets
        // after it stay uncounted.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          // One past the limit is enough for the caller's comparison, so the rest is not scanned.
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

EnvelopeError Bad(std::optional<int64_t> id, std::string message) {
  EnvelopeError e;
  e.code = "host/bad-request";
  e.message = std::move(message);
  e.id = id;
  return e;
}

// Reads the top-level "id" of a text that will not parse as an envelope
// (too large, nested too deeply, not valid JSON past some point), so that its
// refusal still reaches the call that sent it. Stops at the first top-level
// "id" member, at the first error, or when nesting passes kMaxNesting; builds
// nothing on the way.
class IdReader {
 public:
  std::optional<int64_t> id;

  bool null() { return Value(); }
  bool boolean(bool) { return Value(); }
  bool number_integer(json::number_integer_t v) {
    if (id_next_) id = v;
    return Value();
  }
  bool number_unsigned(json::number_unsigned_t v) {
    // A number above the int64 maximum leaves id empty instead of wrapping to a negative one.
    if (id_next_ && v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) id = static_cast<int64_t>(v);
    return Value();
  }
  bool number_float(json::number_float_t, const json::string_t&) { return Value(); }
  bool string(json::string_t&) { return Value(); }
  bool binary(json::binary_t&) { return Value(); }
  bool start_object(size_t) { return Open(/*object=*/true); }
  bool start_array(size_t) { return Open(/*object=*/false); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(json::string_t& k) {
    // Depth is 1 directly inside the outer object, so {"args":{"id":7},"id":3} gives 3, not 7.
    id_next_ = depth_ == 1 && k == "id";
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // A value at the top level's "id" ends the search, whatever it is.
  bool Value() {
    if (depth_ == 0) return false;  // the text is not an object
    // Returning false makes sax_parse stop.
    return !id_next_;
  }
  bool Open(bool object) {
    if (depth_ == 0 && !object) return false;
    if (id_next_) return false;
    return ++depth_ <= kMaxNesting;
  }
  bool Close() { return --depth_ > 0; }

  int depth_ = 0;
  bool id_next_ = false;
};

std::optional<int64_t> ReadableId(std::string_view text) {
  IdReader reader;
  try {
    // The result is ignored: false is also the normal outcome once the id was found, and an id
    // read before an error is kept.
    json::sax_parse(text, &reader);
  } catch (...) {
  }
  return reader.id;
}

}  // namespace

std::variant<Envelope, EnvelopeError> ParseEnvelope(std::string_view text) {
  if (text.size() > kMaxEnvelopeBytes) {
    return Bad(ReadableId(text), "The request is larger than 32 MiB.");
  }
  if (MaxNesting(text, kMaxNesting) > kMaxNesting) {
    return Bad(ReadableId(text), "The request is nested too deeply.");
  }
  json doc;
  try {
    doc = json::parse(text, /*cb=*/nullptr, /*allow_exceptions=*/false);
  } catch (...) {
    // Parse errors already give a discarded value; this covers exceptions such as a failed
    // allocation.
    doc = json::value_t::discarded;
  }
  if (doc.is_discarded()) {
    return Bad(ReadableId(text), "The request is not valid JSON.");
  }
  if (!doc.is_object()) {
    return Bad(std::nullopt, "The request is not a JSON object.");
  }

  Envelope env;
  auto id = doc.find("id");
  if (id == doc.end() || !id->is_number_integer()) {
    return Bad(std::nullopt, "The request has no integer id.");
  }
  // The parser stores non-negative integers as unsigned, so 9223372036854775808 arrives here and
  // would turn negative in the cast.
  if (id->is_number_unsigned()) {
    const auto u = id->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return Bad(std::nullopt, "The request id is out of range.");
    }
    env.id = static_cast<int64_t>(u);
  } else {
    env.id = id->get<int64_t>();
  }

  auto method = doc.find("method");
  if (method == doc.end() || !method->is_string() || method->get_ref<const std::string&>().empty()) {
    return Bad(env.id, "The request has no method name.");
  }
  env.method = method->get<std::string>();

  auto args = doc.find("args");
  if (args != doc.end()) {
    if (!args->is_object()) return Bad(env.id, "The request's args must be an object.");
    env.args = std::move(*args);
  }

  auto token = doc.find("token");
  if (token != doc.end()) {
    if (!token->is_null() && !token->is_string()) {
      return Bad(env.id, "The request's token must be a string or null.");
    }
    env.token = std::move(*token);
  }
  return env;
}

namespace {
std::string Base64ReplyHead(int64_t id) {
  return R"({"id":)" + std::to_string(id) + R"(,"ok":true,"value":{"base64":")";
}
constexpr std::string_view kBase64ReplyTail = R"("}})";
}  // namespace

// The base64 goes in unescaped, which works because its alphabet has no quote or backslash; other
// text could break the JSON.
std::string Base64ValueReplyText(int64_t id, std::string_view base64) {
  const std::string head = Base64ReplyHead(id);
  std::string out;
  out.reserve(head.size() + base64.size() + kBase64ReplyTail.size());
  out += head;
  out += base64;
  out += kBase64ReplyTail;
  return out;
}

std::string BytesValueReplyText(int64_t id, std::string_view bytes) {
  std::string out = BytesValueReplyStart(id, bytes.size());
  AppendBase64(bytes, &out);
  FinishBytesValueReply(&out);
  return out;
}

// Reserves room for the whole reply, 8 base64 characters for 5 bytes, so appending need not
// reallocate. A caller that encodes in pieces must make each piece but the last a multiple of 3
// bytes, or padding lands in the middle.
std::string BytesValueReplyStart(int64_t id, size_t byte_count) {
  const std::string head = Base64ReplyHead(id);
  std::string out;
  out.reserve(head.size() + (byte_count + 2) / 3 * 4 + kBase64ReplyTail.size());
  out += head;
  return out;
}

void FinishBytesValueReply(std::string* text) { *text += kBase64ReplyTail; }

// Returns the end offset of each part, the last being text.size(); an empty text gives no parts.
// With most = 2, the bytes 61 C3 A9 give 1 and 3: the cut at 2 would fall on A9, so it moves back.
std::vector<size_t> PartEnds(std::string_view text, size_t most) {
  std::vector<size_t> ends;
  for (size_t end = 0; end < text.size();) {
    size_t next = std::min(end + most, text.size());
    // Back off continuation bytes (10xxxxxx): the character starts earlier.
    while (next < text.size() && next > end + 1 && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) --next;
    ends.push_back(end = next);
  }
  return ends;
}

std::string ToText(const json& j) {
  try {
    // Invalid UTF-8 is replaced rather than thrown on, so one bad string does not lose the reply.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (...) {
    return R"({"id":null,"ok":false,"error":{"code":"host/internal","message":"The reply could not be encoded."}})";
  }
}

bool SenderAllowed(bool is_main_frame, std::string_view uri) {
  if (!is_main_frame) return false;
  constexpr std::string_view kOrigin = kAppOrigin;
  if (uri.substr(0, kOrigin.size()) != kOrigin) return false;
  if (uri.size() == kOrigin.size()) return true;
  // A matching prefix is not enough: the origin followed by ".example" or a port is another
  // origin, so the next character must start a path, query or fragment.
  const char next = uri[kOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace orvanti::bridge
