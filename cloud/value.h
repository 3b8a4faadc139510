// Document values in the document store's REST JSON form, and their order.
//
// A value is a JSON object with exactly one member naming its type:
//   {"nullValue": null}  {"booleanValue": true}  {"integerValue": "42"}
//   {"doubleValue": 1.5} {"timestampValue": "2026-12-31T05:00:00.123456Z"}
//   {"stringValue": "x"} {"bytesValue": "<base64>"} {"referenceValue": "..."}
//   {"geoPointValue": {"latitude": 1, "longitude": 2}}
//   {"arrayValue": {"values": [...]}} {"mapValue": {"fields": {...}}}
//
// Canonicalize() validates one and returns the canonical copy the backend
// stores and sends: integers as decimal text, non-finite doubles as the texts
// "NaN", "Infinity", "-Infinity", timestamps in UTC with exactly six fraction
// digits (so their texts order chronologically), empty arrays/maps with their
// "values"/"fields" member present. Compare() and Equal() take canonical values.
#ifndef ORVANTI_CLOUD_VALUE_H_
#define ORVANTI_CLOUD_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/errors.h"
#include "common/base64.h"

namespace orvanti::cloud {

using Json = nlohmann::json;
using common::DecodeBase64;
using common::EncodeBase64;

// Deepest nesting of maps and arrays in one value.
constexpr int kMaxValueDepth = 20;
// Largest stored document: the canonical JSON text of its fields.
constexpr size_t kMaxDocumentBytes = 1 << 20;

// Validates `in`; on success stores the canonical form in `*out`, else
// answers invalid-argument with a message saying what is wrong (naming
// `where`, e.g. the field path).
Status Canonicalize(const Json& in, const std::string& where, Json* out, int depth = 0);

// Validates a `fields` object (field name -> value) the same way.
Status CanonicalizeFields(const Json& in, const std::string& where, Json* out, int depth = 0);

// Type rank in the store's order: null < boolean < number < timestamp <
// string < bytes < reference < geopoint < array < map.
int TypeRank(const Json& v);
constexpr int kRankTimestamp = 3;
constexpr int kRankString = 4;

// Three-way comparison in the store's order. Numbers compare by value across
// integer and double (NaN first, equal to itself; -0.0 == 0); strings by their
// UTF-8 bytes; arrays element by element, then by length; maps by their
// sorted keys and values pair by pair, then by size.
int Compare(const Json& a, const Json& b);
inline bool Equal(const Json& a, const Json& b) { return Compare(a, b) == 0; }

// Splits a dotted field path ("settings.lang"); empty when malformed.
std::vector<std::string> SplitFieldPath(std::string_view path);

// The value at `path` inside a fields object, or nullptr when absent (or when
// a segment before the last is not a map).
const Json* FieldAt(const Json& fields, const std::vector<std::string>& path);

// Merge write: every field of `src` replaces the one in `*dst`, except that a
// non-empty map is merged key by key into an existing map (recursively).
void MergeFields(Json* dst, const Json& src);

// Timestamp text (RFC 3339) to microseconds since the epoch; false if malformed.
bool ParseTimestamp(std::string_view text, int64_t* micros);
std::string FormatTimestamp(int64_t micros);

// Valid UTF-8 without overlong forms or surrogates.
bool IsValidUtf8(std::string_view s);

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_VALUE_H_
