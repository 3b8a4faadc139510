/*
 * Checks typed field values (objects with one member, such as integerValue), rewrites them in one
 * canonical form, and orders, finds and merges them. Canonicalize and CanonicalizeFields call each
 * other to descend into arrays and maps, and stop at the first error. Compare, with TypeRank and
 * the number helpers, reads members without checking them, so its input must have been
 * canonicalized first. The timestamp functions convert between text and microseconds since 1970,
 * and their fixed output format is what lets Compare order times as plain text.
 */
#include "cloud/value.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace orvanti::cloud {
namespace {

// The order of the names is the sort order between types, so moving one changes how mixed values
// sort. Integers and doubles share kNumber and are compared by value.
enum Rank { kNull, kBool, kNumber, kTimestamp, kString, kBytes, kReference, kGeoPoint, kArray, kMap };
// Ties the enum to the constants of the same meaning outside this namespace; a reordering that
// breaks the match fails to compile.
static_assert(kTimestamp == kRankTimestamp && kString == kRankString);

// Parses decimal text of a signed 64-bit integer.
bool ParseInt64(std::string_view s, int64_t* out) {
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  // A sign without digits is no number.
  if (i == s.size()) return false;
  uint64_t v = 0;
  // The largest magnitude allowed: 2^63 for a negative number and 2^63 - 1 otherwise, so
  // -9223372036854775808 parses while the same digits without the minus do not.
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    uint64_t d = static_cast<uint64_t>(s[i] - '0');
    // Tests before multiplying, so v cannot pass the limit. With v = 922337203685477580 and the
    // positive limit, d = 7 gives a bound of 922337203685477580 and passes; d = 8 gives
    // 922337203685477579 and is refused.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// Expects a canonical doubleValue: text other than NaN and Infinity is taken for -Infinity.
double DoubleOf(const Json& v) {
  const Json& d = v.begin().value();
  if (d.is_string()) {
    const std::string& s = d.get_ref<const std::string&>();
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<double>::infinity();
    return -std::numeric_limits<double>::infinity();
  }
  return d.get<double>();
}

// The parse result is ignored because canonical integer text parses; other text would give 0 or a
// wrong order.
int64_t IntOf(const Json& v) {
  int64_t i = 0;
  ParseInt64(v.begin().value().get_ref<const std::string&>(), &i);
  return i;
}

int Sign(double x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }

// NaN equals itself and sorts below the other numbers. Plain < and > would make it equal to
// everything and break sorting.
int CompareDoubles(double a, double b) {
  if (std::isnan(a)) return std::isnan(b) ? 0 : -1;
  if (std::isnan(b)) return 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Exact comparison of an integer with a double.
int CompareIntDouble(int64_t i, double d) {
  // Agrees with CompareDoubles, where NaN is the smallest number.
  if (std::isnan(d)) return 1;
  // Both bounds are powers of two and exact as doubles. They keep the cast below in range, since
  // converting a larger double to int64_t is undefined.
  if (d >= 9223372036854775808.0) return -1;
  if (d < -9223372036854775808.0) return 1;
  // Compares whole parts as integers, then lets the fraction decide: 3 against 3.5 ties at 3, the
  // rest is 0.5, and the result is -1; -3 against -3.5 leaves -0.5 and gives 1. Converting i to
  // double instead would round 9007199254740993 to 9007199254740992 and report a false tie.
  double t = std::trunc(d);
  int64_t ti = static_cast<int64_t>(t);
  if (i < ti) return -1;
  if (i > ti) return 1;
  return -Sign(d - t);
}

int CompareNumbers(const Json& a, const Json& b) {
  bool ai = a.contains("integerValue"), bi = b.contains("integerValue");
  if (ai && bi) {
    int64_t x = IntOf(a), y = IntOf(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (ai) return CompareIntDouble(IntOf(a), DoubleOf(b));
  // The operands are swapped for the call, so the sign is turned back.
  if (bi) return -CompareIntDouble(IntOf(b), DoubleOf(a));
  return CompareDoubles(DoubleOf(a), DoubleOf(b));
}

int CompareStrings(const std::string& a, const std::string& b) {
  int c = a.compare(b);  // bytewise: UTF-8 code point order
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A range that runs past the end is false, so callers may probe without checking the length.
bool IsDigits(std::string_view s, size_t from, size_t n) {
  if (from + n > s.size()) return false;
  for (size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Does not check its characters; IsDigits has to have accepted the same range.
int Digits(std::string_view s, size_t from, size_t n) {
  int v = 0;
  for (size_t i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months run from March = 0 to February = 11, and (153 * month + 2) / 5 gives the days before
  // each: 0, 31, 61 and so on.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. That date
  // itself gives era 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe before dividing, so that the last day of a leap year does not
  // spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Turns the day of the year back into a month from March = 0. Day 306 gives 10, which is
  // January, and day 1 of it; the year then goes up by one for January and February.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsReservedName(const std::string& s) {
  // The minimum of 4 keeps the two underscore pairs from overlapping: "____" is reserved, "___" is
  // not.
  return s.size() >= 4 && s.compare(0, 2, "__") == 0 && s.compare(s.size() - 2, 2, "__") == 0;
}

std::string Sub(const std::string& where, const std::string& key) {
  return where.empty() ? key : where + "." + key;
}

}  // namespace

// Decodes each sequence to its code point, as the bit patterns alone would let through forms that
// UTF-8 forbids.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses code points written longer than needed (C0 80 decodes to 0 in two bytes), values
    // above 10FFFF and the surrogates D800 to DFFF.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Reads the fixed part by position, then the optional fraction and the required zone. *micros is
// written only on success.
bool ParseTimestamp(std::string_view s, int64_t* micros) {
  // YYYY-MM-DDTHH:MM:SS[.f{1,9}](Z|+hh:mm|-hh:mm)
  if (s.size() < 20 || !IsDigits(s, 0, 4) || s[4] != '-' || !IsDigits(s, 5, 2) || s[7] != '-' ||
      !IsDigits(s, 8, 2) || (s[10] != 'T' && s[10] != 't') || !IsDigits(s, 11, 2) || s[13] != ':' ||
      !IsDigits(s, 14, 2) || s[16] != ':' || !IsDigits(s, 17, 2))
    return false;
  int year = Digits(s, 0, 4), mon = Digits(s, 5, 2), day = Digits(s, 8, 2);
  int hh = Digits(s, 11, 2), mm = Digits(s, 14, 2), ss = Digits(s, 17, 2);
  // February has 29 here; the leap year test below refuses the 29th in other years.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || mon < 1 || mon > 12 || day < 1 || day > kDays[mon - 1] || hh > 23 || mm > 59 || ss > 59)
    return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (mon == 2 && day == 29 && !leap) return false;
  size_t i = 19;
  int64_t frac = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    size_t n = i - start;
    if (n == 0 || n > 9) return false;
    // Reads six places whatever was given: .5 becomes 500000 and .123456789 becomes 123456, so
    // digits past the microsecond are dropped.
    for (size_t k = 0; k < 6; ++k) frac = frac * 10 + (k < n ? s[start + k] - '0' : 0);
  }
  int64_t offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    // The length is tested before s[i + 3] is read, as IsDigits vouches just for the two hour
    // digits.
    if (!IsDigits(s, i + 1, 2) || i + 3 >= s.size() || s[i + 3] != ':' || !IsDigits(s, i + 4, 2)) return false;
    int oh = Digits(s, i + 1, 2), om = Digits(s, i + 4, 2);
    if (oh > 23 || om > 59) return false;
    offset = (oh * 60 + om) * 60;
    if (s[i] == '-') offset = -offset;
    i += 6;
  } else {
    return false;
  }
  // Text after the zone is refused.
  if (i != s.size()) return false;
  // The offset is subtracted to reach UTC: 12:00+02:00 is 10:00Z. The range check has to follow,
  // because an offset can move a time across the first or last year.
  int64_t secs = DaysFromCivil(year, static_cast<unsigned>(mon), static_cast<unsigned>(day)) * 86400 +
                 hh * 3600 + mm * 60 + ss - offset;
  // The store's range: 0001-01-01 to 9999-12-31, in UTC.
  if (secs < -62135596800LL || secs > 253402300799LL) return false;
  *micros = secs * 1000000 + frac;
  return true;
}

std::string FormatTimestamp(int64_t micros) {
  // Rounds down, so that times before 1970 keep a fraction of 0 or more. For -1, secs is -1 and
  // frac 999999, days is -1 and rem 86399, which prints 1969-12-31T23:59:59.999999Z.
  int64_t secs = micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000;
  int64_t frac = micros - secs * 1000000;
  int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  int64_t rem = secs - days * 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  char buf[96];
  snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ", static_cast<long long>(y), m, d,
           static_cast<long long>(rem / 3600), static_cast<long long>(rem / 60 % 60),
           static_cast<long long>(rem % 60), static_cast<long long>(frac));
  return buf;
}

// Builds the result aside and hands it to *out at the end, so a failure leaves *out as it was.
Status CanonicalizeFields(const Json& in, const std::string& where, Json* out, int depth) {
  if (!in.is_object()) return Invalid((where.empty() ? std::string("fields") : where) + " must be an object of field values");
  Json result = Json::object();
  for (auto it = in.begin(); it != in.end(); ++it) {
    const std::string& key = it.key();
    if (key.empty()) return Invalid("a field name in " + (where.empty() ? std::string("fields") : where) + " is empty");
    if (key.size() > 1500) return Invalid("field name " + Sub(where, key.substr(0, 40)) + "... is longer than 1500 bytes");
    if (!IsValidUtf8(key)) return Invalid("a field name in " + where + " is not valid UTF-8");
    // Reserved names are refused just among a document's own fields; maps inside it pass a greater
    // depth.
    if (depth == 0 && IsReservedName(key)) return Invalid("field name " + key + " is reserved");
    Json v;
    // The depth is passed on unchanged: arrays and maps raise it, not their fields.
    Status st = Canonicalize(it.value(), Sub(where, key), &v, depth);
    if (!st.ok()) return st;
    result[key] = std::move(v);
  }
  *out = std::move(result);
  return Status::Ok();
}

// Writes one spelling for each value, so that Compare can rely on the members and formats. The
// depth counts the arrays and maps around the value.
Status Canonicalize(const Json& in, const std::string& where, Json* out, int depth) {
  const std::string name = where.empty() ? std::string("value") : where;
  if (!in.is_object() || in.size() != 1) return Invalid(name + " is not a typed value (one member such as stringValue)");
  const std::string& type = in.begin().key();
  const Json& x = in.begin().value();
  if (type == "nullValue") {
    if (!x.is_null()) return Invalid(name + ": nullValue must be null");
    *out = Json{{"nullValue", nullptr}};
  } else if (type == "booleanValue") {
    if (!x.is_boolean()) return Invalid(name + ": booleanValue must be true or false");
    *out = Json{{"booleanValue", x.get<bool>()}};
  } else if (type == "integerValue") {
    int64_t i;
    if (x.is_number_integer()) {
      // An unsigned number above INT64_MAX would turn negative in the conversion below.
      if (x.is_number_unsigned() && x.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        return Invalid(name + ": integerValue is outside the 64-bit range");
      // Numbers and text both end as plain decimal text, so 7, "7" and "+007" are all stored as
      // "7".
      i = x.get<int64_t>();
    } else if (!x.is_string() || !ParseInt64(x.get_ref<const std::string&>(), &i)) {
      return Invalid(name + ": integerValue must be decimal text of a 64-bit integer");
    }
    *out = Json{{"integerValue", std::to_string(i)}};
  } else if (type == "doubleValue") {
    if (x.is_number()) {
      double d = x.get<double>();
      // JSON has no numbers for NaN and the infinities, so they are kept as text, which DoubleOf
      // reads back.
      if (std::isnan(d)) {
        *out = Json{{"doubleValue", "NaN"}};
      } else if (std::isinf(d)) {
        *out = Json{{"doubleValue", d > 0 ? "Infinity" : "-Infinity"}};
      } else {
        *out = Json{{"doubleValue", d}};
      }
    } else if (x.is_string() && (x == "NaN" || x == "Infinity" || x == "-Infinity")) {
      *out = Json{{"doubleValue", x}};
    } else {
      return Invalid(name + ": doubleValue must be a number, \"NaN\", \"Infinity\" or \"-Infinity\"");
    }
  } else if (type == "timestampValue") {
    // Formatting the parsed time again brings it to UTC with six decimals:
    // 2024-01-01T02:00:00+02:00 is stored as 2024-01-01T00:00:00.000000Z.
    int64_t us;
    if (!x.is_string() || !ParseTimestamp(x.get_ref<const std::string&>(), &us))
      return Invalid(name + ": timestampValue must be an RFC 3339 time between years 1 and 9999");
    *out = Json{{"timestampValue", FormatTimestamp(us)}};
  } else if (type == "stringValue") {
    if (!x.is_string()) return Invalid(name + ": stringValue must be text");
    if (!IsValidUtf8(x.get_ref<const std::string&>())) return Invalid(name + ": stringValue is not valid UTF-8");
    *out = Json{{"stringValue", x}};
  } else if (type == "bytesValue") {
    // Decoding and encoding again checks the text and stores it in the encoder's own form.
    std::string bytes;
    if (!x.is_string() || !DecodeBase64(x.get_ref<const std::string&>(), &bytes))
      return Invalid(name + ": bytesValue must be base64 text");
    *out = Json{{"bytesValue", EncodeBase64(bytes)}};
  } else if (type == "referenceValue") {
    if (!x.is_string() || x.get_ref<const std::string&>().empty() || !IsValidUtf8(x.get_ref<const std::string&>()))
      return Invalid(name + ": referenceValue must be a non-empty path");
    *out = Json{{"referenceValue", x}};
  } else if (type == "geoPointValue") {
    if (!x.is_object()) return Invalid(name + ": geoPointValue must be {latitude, longitude}");
    // A coordinate that is left out counts as 0.
    double lat = 0, lng = 0;
    for (auto it = x.begin(); it != x.end(); ++it) {
      if (!it.value().is_number()) return Invalid(name + ": geoPointValue members must be numbers");
      if (it.key() == "latitude")
        lat = it.value().get<double>();
      else if (it.key() == "longitude")
        lng = it.value().get<double>();
      else
        return Invalid(name + ": geoPointValue has an unknown member " + it.key());
    }
    // Written as a negated range so that NaN, which fails each comparison, is refused.
    if (!(lat >= -90 && lat <= 90) || !(lng >= -180 && lng <= 180))
      return Invalid(name + ": geoPointValue is outside the valid range");
    *out = Json{{"geoPointValue", {{"latitude", lat}, {"longitude", lng}}}};
  } else if (type == "arrayValue") {
    // Also bounds the recursion, so deeply nested input cannot exhaust the stack.
    if (depth >= kMaxValueDepth) return Invalid(name + " is nested deeper than 20 levels");
    if (!x.is_object()) return Invalid(name + ": arrayValue must be {values: [...]}");
    // Starts from an empty array, so an arrayValue without values still gets the member that
    // Compare reads.
    Json values = Json::array();
    for (auto it = x.begin(); it != x.end(); ++it) {
      if (it.key() != "values" || !it.value().is_array()) return Invalid(name + ": arrayValue must be {values: [...]}");
      size_t k = 0;
      for (const Json& e : it.value()) {
        Json v;
        Status st = Canonicalize(e, name + "[" + std::to_string(k++) + "]", &v, depth + 1);
        if (!st.ok()) return st;
        // Looks at the direct elements only: an array inside a map inside an array is accepted.
        if (v.contains("arrayValue")) return Invalid(name + " holds an array directly inside an array");
        values.push_back(std::move(v));
      }
    }
    *out = Json{{"arrayValue", {{"values", std::move(values)}}}};
  } else if (type == "mapValue") {
    if (depth >= kMaxValueDepth) return Invalid(name + " is nested deeper than 20 levels");
    if (!x.is_object()) return Invalid(name + ": mapValue must be {fields: {...}}");
    // As with arrays, a mapValue without fields is stored with an empty fields object.
    Json fields = Json::object();
    for (auto it = x.begin(); it != x.end(); ++it) {
      if (it.key() != "fields") return Invalid(name + ": mapValue must be {fields: {...}}");
      Status st = CanonicalizeFields(it.value(), name, &fields, depth + 1);
      if (!st.ok()) return st;
    }
    *out = Json{{"mapValue", {{"fields", std::move(fields)}}}};
  } else {
    return Invalid(name + " has an unknown value type " + type);
  }
  return Status::Ok();
}

// Tells the types apart by their first letter, and booleanValue from bytesValue by the second. The
// default takes whatever is left for a map, so v must hold a known type.
int TypeRank(const Json& v) {
  const std::string& t = v.begin().key();
  switch (t[0]) {
    case 'n': return kNull;
    case 'b': return t[1] == 'o' ? kBool : kBytes;
    case 'i':
    case 'd': return kNumber;
    case 't': return kTimestamp;
    case 's': return kString;
    case 'r': return kReference;
    case 'g': return kGeoPoint;
    case 'a': return kArray;
    default: return kMap;
  }
}

// Gives -1, 0 or 1. Different types are ordered by rank alone, so a number sorts before a string
// whatever the two hold.
int Compare(const Json& a, const Json& b) {
  int ra = TypeRank(a), rb = TypeRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  const Json& x = a.begin().value();
  const Json& y = b.begin().value();
  switch (ra) {
    case kNull: return 0;
    case kBool: return static_cast<int>(x.get<bool>()) - static_cast<int>(y.get<bool>());
    case kNumber: return CompareNumbers(a, b);
    // Canonical timestamps have a fixed width and are in UTC, so the order of their text is the
    // order of time.
    case kTimestamp:
    case kString:
    case kReference: return CompareStrings(x.get_ref<const std::string&>(), y.get_ref<const std::string&>());
    // Compares the decoded bytes, because base64 text sorts differently: in the standard alphabet
    // byte FF starts with "/", which sorts before the "A" of byte 00.
    case kBytes: {
      std::string p, q;
      DecodeBase64(x.get_ref<const std::string&>(), &p);
      DecodeBase64(y.get_ref<const std::string&>(), &q);
      return CompareStrings(p, q);
    }
    case kGeoPoint: {
      int c = CompareDoubles(x["latitude"].get<double>(), y["latitude"].get<double>());
      return c ? c : CompareDoubles(x["longitude"].get<double>(), y["longitude"].get<double>());
    }
    case kArray: {
      const Json& p = x["values"];
      const Json& q = y["values"];
      // The first difference decides and length matters only after a tie: [1, 9] sorts before [2],
      // and [1] before [1, 9].
      size_t n = std::min(p.size(), q.size());
      for (size_t i = 0; i < n; ++i) {
        int c = Compare(p[i], q[i]);
        if (c) return c;
      }
      return p.size() < q.size() ? -1 : (p.size() > q.size() ? 1 : 0);
    }
    default: {
      const Json& p = x["fields"];
      const Json& q = y["fields"];
      // Walks both maps in step, comparing the key before the value at each place: {a: 9} sorts
      // before {b: 1}, and {a: 1} before {a: 1, b: 0}, as the one that ends first is smaller.
      auto i = p.begin(), j = q.begin();
      for (; i != p.end() && j != q.end(); ++i, ++j) {
        int c = CompareStrings(i.key(), j.key());
        if (c) return c;
        c = Compare(i.value(), j.value());
        if (c) return c;
      }
      if (i == p.end() && j == q.end()) return 0;
      return i == p.end() ? -1 : 1;
    }
  }
}

std::vector<std::string> SplitFieldPath(std::string_view path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string_view seg = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // One empty segment voids the whole path: "", ".a", "a." and "a..b" all give an empty list.
    if (seg.empty()) return {};
    out.emplace_back(seg);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Follows a path through nested maps and returns a pointer into `fields`, which a change to that
// object may invalidate. An empty path, as SplitFieldPath gives for a bad one, finds nothing.
const Json* FieldAt(const Json& fields, const std::vector<std::string>& path) {
  const Json* cur = &fields;
  for (size_t i = 0; i < path.size(); ++i) {
    auto it = cur->find(path[i]);
    if (it == cur->end()) return nullptr;
    if (i + 1 == path.size()) return &*it;
    // More segments follow, so this value must be a map; a path through another type finds
    // nothing.
    auto m = it->find("mapValue");
    if (m == it->end()) return nullptr;
    cur = &(*m)["fields"];
  }
  return nullptr;
}

// Fields that src does not name stay in *dst. Merging {a: {x: 1}} into {a: {y: 2}} keeps both x
// and y, while arrays and scalars are replaced whole.
void MergeFields(Json* dst, const Json& src) {
  for (auto it = src.begin(); it != src.end(); ++it) {
    const Json& v = it.value();
    auto sm = v.find("mapValue");
    // An empty map is not merged but assigned below, so it clears the map it meets.
    if (sm != v.end() && !(*sm)["fields"].empty()) {
      auto d = dst->find(it.key());
      // If the target is absent or no map, there is nothing to merge with, and the assignment
      // below takes over.
      if (d != dst->end() && d->contains("mapValue")) {
        MergeFields(&(*d)["mapValue"]["fields"], (*sm)["fields"]);
        continue;
      }
    }
    (*dst)[it.key()] = v;
  }
}

}  // namespace orvanti::cloud
