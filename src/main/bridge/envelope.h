// The host-call envelope (docs/bridge-protocol.md): strict parsing of one
// request, the reply forms, and the sender rule. No platform types, no
// threads: the router and the fuzz target both build on this alone.

#ifndef ORVANTI_MAIN_BRIDGE_ENVELOPE_H_
#define ORVANTI_MAIN_BRIDGE_ENVELOPE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/reply.h"
#include "common/status.h"

namespace orvanti::bridge {

// Largest envelope accepted, in bytes of UTF-8 text.
inline constexpr size_t kMaxEnvelopeBytes = size_t{32} << 20;
// Deepest nesting of arrays and objects accepted inside one envelope.
inline constexpr int kMaxNesting = 128;

// One parsed request. `id` is the caller's integer id; `args` is always an
// object (an absent member becomes {}); `token` is a string or null.
struct Envelope {
  int64_t id = 0;
  std::string method;
  nlohmann::json args = nlohmann::json::object();
  nlohmann::json token;  // null or string
  // Not part of the text: which page load sent the call, as the router's
  // caller told Router::Dispatch (0 when it does not say).
  uint64_t page = 0;
};

// Why a text is not a valid envelope: the shared Status (code always
// "host/bad-request", a message for a person that never echoes the text
// itself) and `id`, the request's id whenever it can be read: the text opens
// a JSON object whose top-level "id" member is an integer in range and comes
// before whatever is wrong (too large, nested too deeply, not valid JSON
// after it). The error reply carries it, so the call that sent the text
// settles.
struct EnvelopeError : common::Status {
  std::optional<int64_t> id;
};

// Parses `text` as exactly one envelope: a JSON object with an integer "id",
// a non-empty string "method", an optional object "args" and an optional
// string-or-null "token". Other members are ignored. Rejects text over
// kMaxEnvelopeBytes, invalid UTF-8, nesting deeper than kMaxNesting, trailing
// data and anything that is not an object. Never throws.
std::variant<Envelope, EnvelopeError> ParseEnvelope(std::string_view text);

// Reply envelopes (common/reply.h). `id` null when the request had no usable id.
using common::ErrorReply;
using common::ValueReply;

// The text of ValueReply(id, {"base64": base64}), built directly: `base64`
// must hold only the base64 alphabet and '=' (nothing to escape), which
// makes a large file's reply several times cheaper than serialising it.
std::string Base64ValueReplyText(int64_t id, std::string_view base64);

// The same reply for raw `bytes`: they are encoded (standard base64 with
// padding) straight into the reply text, so a large file costs its bytes and
// one reply, not a second copy of its base64 as well.
std::string BytesValueReplyText(int64_t id, std::string_view bytes);

// The same reply made in pieces: Start (with room reserved for `byte_count`
// bytes), AppendBase64 of the bytes in order (every piece but the last a
// multiple of 3 bytes long), then Finish.
std::string BytesValueReplyStart(int64_t id, size_t byte_count);
void FinishBytesValueReply(std::string* text);

// Where each part of `text` (UTF-8) ends when it is cut into parts of at
// most `most` bytes (at least 4) that never split a character: ascending
// offsets, the last one text.size(); none for empty text.
std::vector<size_t> PartEnds(std::string_view text, size_t most);

// Appends `bytes` to `out` as standard base64 with padding (the one codec,
// common/base64.h).
using common::AppendBase64;

// Serialises a reply or event for the page. Invalid UTF-8 inside strings is
// replaced with U+FFFD rather than failing. Never throws.
std::string ToText(const nlohmann::json& j);

// The sender rule: a call is accepted only from the main frame of a page
// whose current address has the scheme "orvanti" and exactly the host
// "localhost" (an optional path, query or fragment follows; no user info,
// no port). `uri` is what the web view reports, not what the page claims.
bool SenderAllowed(bool is_main_frame, std::string_view uri);

}  // namespace orvanti::bridge

#endif  // ORVANTI_MAIN_BRIDGE_ENVELOPE_H_
