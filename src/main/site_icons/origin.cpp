/*
 * Turns addresses into canonical origins (scheme, host, and a port only when it is not the
 * default) with GLib's GUri, and decides which addresses may be fetched. The scheme, host and port
 * checks sit in OriginOfUri(), so the functions that parse agree on what an http or https site is.
 * Resolve() makes a reference absolute and passes it through IsFetchable(); RequestedOrigin()
 * decodes the origin carried in an icon request and hands it to ParseOrigin(). Failures come back
 * as nullopt or false.
 */
#include "site_icons/origin.h"

#include <glib.h>

#include <memory>

namespace orvanti::site_icons {
namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

UriPtr Parse(std::string_view text, GUriFlags flags) {
  // c_str() would end at an embedded NUL, so the text checked would be shorter than the text
  // given.
  if (text.find('\0') != std::string_view::npos) return nullptr;
  return UriPtr(g_uri_parse(std::string(text).c_str(), flags, nullptr));
}

bool IsWebScheme(const char* scheme) {
  return scheme != nullptr &&
         (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
}

// The canonical origin of a parsed absolute address, or nullopt.
std::optional<std::string> OriginOfUri(GUri* uri) {
  if (uri == nullptr || !IsWebScheme(g_uri_get_scheme(uri))) return std::nullopt;
  const char* raw_host = g_uri_get_host(uri);
  if (raw_host == nullptr || *raw_host == '\0') return std::nullopt;
  const std::string scheme = GText(g_ascii_strdown(g_uri_get_scheme(uri), -1)).get();
  std::string host;
  if (std::string_view(raw_host).find(':') != std::string_view::npos) {
    // An IPv6 address: written in brackets, lower case.
    // A zone ("%eth0") names a link of this machine, not a site: refused.
    GText lower(g_ascii_strdown(raw_host, -1));
    for (const char* c = lower.get(); *c != '\0'; ++c) {
      if (!(g_ascii_isxdigit(*c) || *c == ':' || *c == '.')) return std::nullopt;
    }
    host.append("[").append(lower.get()).append("]");
  } else {
    // International names become their xn-- form here, so both spellings of a name give one
    // origin; null means the name cannot be converted.
    GText ascii(g_hostname_to_ascii(raw_host));
    if (!ascii) return std::nullopt;
    GText lower(g_ascii_strdown(ascii.get(), -1));
    host = lower.get();
    for (char c : host) {
      // What a host name or IPv4 address may hold once in ASCII form.
      if (!(g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_')) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
  }
  const int port = g_uri_get_port(uri);
  const int default_port = scheme == "https" ? 443 : 80;
  // The port is -1 when the address names none, which passes here and adds nothing below; an https
  // address with :443 also loses its port, while http with :443 keeps it.
  if (port == 0 || port > 65535) return std::nullopt;
  std::string origin = scheme;
  origin.append("://").append(host);
  if (port > 0 && port != default_port) origin.append(":").append(std::to_string(port));
  return origin;
}

}  // namespace

std::optional<std::string> OriginOf(std::string_view address) {
  UriPtr uri = Parse(address, G_URI_FLAGS_PARSE_RELAXED);
  return OriginOfUri(uri.get());
}

std::optional<std::string> ParseOrigin(std::string_view text) {
  // One closing slash is allowed; with two after the host, the path "/" is left and refused below.
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  UriPtr uri = Parse(text, G_URI_FLAGS_NONE);
  if (!uri) return std::nullopt;
  if (g_uri_get_userinfo(uri.get()) != nullptr) return std::nullopt;
  if (*g_uri_get_path(uri.get()) != '\0') return std::nullopt;
  // A bare "?" or "#" gives an empty string, not null, so it is refused too.
  if (g_uri_get_query(uri.get()) != nullptr || g_uri_get_fragment(uri.get()) != nullptr) {
    return std::nullopt;
  }
  return OriginOfUri(uri.get());
}

std::optional<std::string> Resolve(std::string_view base, std::string_view reference) {
  if (base.find('\0') != std::string_view::npos || reference.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // An attribute's URL loses its surrounding ASCII white space, as browsers read it.
  constexpr std::string_view kSpace = " \t\n\f\r";
  const size_t first = reference.find_first_not_of(kSpace);
  // An empty reference would resolve to the base itself, so a blank href would name the page.
  if (first == std::string_view::npos) return std::nullopt;
  reference = reference.substr(first, reference.find_last_not_of(kSpace) - first + 1);
  std::string ref;
  for (char c : reference) {
    if (c == ' ') {
      ref += "%20";
    } else if (c != '\t' && c != '\n' && c != '\r') {
      ref += c;  // browsers drop tabs and newlines inside a URL
    }
  }
  GText resolved(g_uri_resolve_relative(std::string(base).c_str(), ref.c_str(),
                                           G_URI_FLAGS_PARSE_RELAXED, nullptr));
  if (!resolved) return std::nullopt;
  std::string text = resolved.get();
  if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
  // Relaxed parsing lets more through, so the result is checked again by the strict rules, which
  // also refuse user names and other schemes.
  if (!IsFetchable(text)) return std::nullopt;
  return text;
}

bool IsFetchable(std::string_view address) {
  UriPtr uri = Parse(address, G_URI_FLAGS_NONE);
  if (!uri || g_uri_get_userinfo(uri.get()) != nullptr) return false;
  return OriginOfUri(uri.get()).has_value();
}

bool IsIconRequest(std::string_view uri, std::string_view app_origin) {
  return uri.size() >= app_origin.size() + kIconPathPrefix.size() &&
         uri.substr(0, app_origin.size()) == app_origin &&
         uri.substr(app_origin.size(), kIconPathPrefix.size()) == kIconPathPrefix;
}

std::optional<std::string> RequestedOrigin(std::string_view uri, std::string_view app_origin) {
  if (!IsIconRequest(uri, app_origin)) return std::nullopt;
  std::string_view encoded = uri.substr(app_origin.size() + kIconPathPrefix.size());
  // Drops a query or fragment; npos keeps all when there is none. The slashes of the origin must
  // come as %2F, since a raw one is refused next.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  if (encoded.empty() || encoded.find('/') != std::string_view::npos) return std::nullopt;
  // A string_view has no closing NUL of its own, so the end is passed; a malformed escape gives
  // null.
  GText decoded(g_uri_unescape_segment(encoded.data(), encoded.data() + encoded.size(), nullptr));
  if (!decoded) return std::nullopt;
  return ParseOrigin(decoded.get());
}

}  // namespace orvanti::site_icons
