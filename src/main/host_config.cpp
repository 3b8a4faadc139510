/*
 * Assembles the host's fixed configuration, including the page's content security policy, and
 * finds or replaces that policy inside HTML text. BuildHostConfig passes the built-in Firebase
 * text through FirebaseOrigins, and the resulting origins go into ContentSecurityPolicy. The HTML
 * half rests on a small tag scanner: PolicySpan locates the policy meta element, and CspFromHtml
 * and WithPolicy both cut the text at the offsets it returns. The functions share no mutable
 * state, so they can be called in any order.
 */
#include "host_config.h"

#include <cctype>
#include <optional>

#include <nlohmann/json.hpp>

#include "built_in_firebase_config.h"

namespace orvanti {

std::string ContentSecurityPolicy(const std::vector<std::string>& cloud_origins) {
  // blob: addresses are made by the page itself from bytes it already holds.
  std::string connect = "connect-src 'self' blob:";
  // Origins are pasted in as they are, each after a blank, so a caller must pass plain sources;
  // FirebaseOrigins filters emulator addresses with PlainSource for this.
  for (const auto& origin : cloud_origins) connect += " " + origin;
  return "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; "
         "img-src 'self' data: blob: https: http:; " +
         connect +
         "; frame-src 'none'; child-src 'none'; worker-src 'none'; object-src 'none'; "
         "base-uri 'none'; form-action 'none'";
}

namespace {

// "http://host:port" of an emulator endpoint {host, port}, or nothing.
std::optional<std::string> EndpointOrigin(const nlohmann::json& endpoint) {
  // A service without an emulator arrives here as JSON null and leaves by this test, which makes
  // the caller fall back to the cloud hosts.
  if (!endpoint.is_object()) return std::nullopt;
  auto host = endpoint.find("host");
  auto port = endpoint.find("port");
  // The comparisons with end() must come first, since an end iterator may not be dereferenced.
  if (host == endpoint.end() || !host->is_string() || port == endpoint.end() || !port->is_number_integer()) {
    return std::nullopt;
  }
  return "http://" + host->get<std::string>() + ":" + std::to_string(port->get<int64_t>());
}

// The scheme, host and port of an absolute address ("http://h:1/x" -> "http://h:1").
std::optional<std::string> UrlOrigin(const nlohmann::json& url) {
  if (!url.is_string()) return std::nullopt;
  const std::string& text = url.get_ref<const std::string&>();
  const size_t scheme_end = text.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0) return std::nullopt;
  const size_t end = text.find_first_of("/?#", scheme_end + 3);
  return text.substr(0, end);
}

// A policy source may hold no blank, ';' or ',' (they would end it).
bool PlainSource(const std::string& s) { return s.find_first_of(" \t\r\n;,'\"") == std::string::npos; }

}  // namespace

std::vector<std::string> FirebaseOrigins(std::string_view firebase_config_json) {
  if (firebase_config_json.empty()) return {};
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // ends in the same empty result.
  const nlohmann::json config = nlohmann::json::parse(firebase_config_json, nullptr, /*allow_exceptions=*/false);
  if (!config.is_object()) return {};
  const nlohmann::json none;
  const auto emulators = config.value("emulators", nlohmann::json::object());
  // Returns a reference into `emulators` or to `none`, so both must stay alive while the results
  // are used. The is_object() test is needed because "emulators" may hold another JSON type.
  const auto member = [&](const char* name) -> const nlohmann::json& {
    return emulators.is_object() && emulators.contains(name) ? emulators.at(name) : none;
  };
  std::vector<std::string> origins;
  const auto add = [&](std::optional<std::string> emulator, std::initializer_list<const char*> hosts) {
    if (emulator) {
      // An emulator address that fails PlainSource leaves its service with no origin at all; it
      // does not fall back to the cloud hosts.
      if (PlainSource(*emulator)) origins.push_back(*emulator);
      return;
    }
    for (const char* h : hosts) origins.push_back(h);
  };
  add(UrlOrigin(member("auth")), {"https://identitytoolkit.googleapis.com", "https://securetoken.googleapis.com"});
  add(EndpointOrigin(member("firestore")), {"https://firestore.googleapis.com"});
  add(EndpointOrigin(member("storage")), {"https://firebasestorage.googleapis.com"});
  return origins;
}

HostConfig BuildHostConfig() {
  HostConfig config;
  config.product_name = "Orvanti";
  config.version = ORVANTI_VERSION;  // the project version, set by the build
  config.bundle_identifier = "app.orvanti.orvanti";

  WindowDescription main;
  main.url = std::string(kAppOrigin) + "/";
  main.title = "Orvanti";
  main.width = 1920;
  main.height = 1200;
  main.resizable = false;
  main.maximized = true;
  main.visible = true;
  main.focus = true;
  main.decorations = true;
  main.always_on_top = false;
  main.skip_taskbar = false;
  config.windows.push_back(main);

  config.content_security_policy = ContentSecurityPolicy(FirebaseOrigins(kBuiltInFirebaseConfig));
  return config;
}

namespace {

// The casts to unsigned char matter: std::tolower is undefined for negative values, which bytes
// above 127 can have as plain char.
bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Where one attribute's value lies in a start tag: the value itself and the
// whole of it with its quotes (equal when unquoted).
struct ValueSpan {
  size_t begin = 0, end = 0;              // the value
  size_t outer_begin = 0, outer_end = 0;  // with its quotes
};

// Attributes of one start tag, from just after the tag name to '>'.
// Finds `name` (case-insensitive).
std::optional<ValueSpan> Attribute(std::string_view tag, std::string_view name) {
  size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && (std::isspace(static_cast<unsigned char>(tag[i])) || tag[i] == '/')) ++i;
    size_t start = i;
    while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '=' &&
           tag[i] != '/') {
      ++i;
    }
    std::string_view attr = tag.substr(start, i - start);
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    // An attribute without '=' keeps this empty span, so it counts as present with an empty value.
    ValueSpan span{i, i, i, i};
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        span.outer_begin = i;
        const char q = tag[i++];
        size_t end = tag.find(q, i);
        // An unclosed quote takes the rest of the tag as the value. The outer end is then clamped
        // to the tag's size, while `i` may pass it by one, which the loop conditions allow for.
        if (end == std::string_view::npos) end = tag.size();
        span.begin = i;
        span.end = end;
        span.outer_end = std::min(end + 1, tag.size());
        i = end + 1;
      } else {
        size_t s2 = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        span = ValueSpan{s2, i, s2, i};
      }
    }
    // An empty name comes from blanks or slashes at the end of the tag, or from an '=' with no
    // name before it.
    if (attr.empty()) {
      ++i;
      continue;
    }
    if (IEquals(attr, name)) return span;
  }
  return std::nullopt;
}

std::string ValueOf(std::string_view tag, std::string_view name) {
  auto span = Attribute(tag, name);
  return span ? std::string(tag.substr(span->begin, span->end - span->begin)) : std::string();
}

// The content attribute of the first policy meta element, as offsets into
// `html`; nothing when there is none.
std::optional<ValueSpan> PolicySpan(std::string_view html) {
  size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    // Comments are skipped whole so that a commented-out policy is not found; one that never
    // closes ends the search.
    if (html.substr(pos, 4) == "<!--") {
      size_t end = html.find("-->", pos + 4);
      if (end == std::string_view::npos) return std::nullopt;
      pos = end + 3;
      continue;
    }
    // The character after "meta" must be a blank or '/', or "<metadata" would match too. The size
    // tests run before html[pos + 5] is read.
    if (pos + 5 <= html.size() && IEquals(html.substr(pos + 1, 4), "meta") &&
        pos + 5 < html.size() &&
        (std::isspace(static_cast<unsigned char>(html[pos + 5])) || html[pos + 5] == '/')) {
      size_t end = html.find('>', pos);
      if (end == std::string_view::npos) return std::nullopt;
      const size_t tag_at = pos + 5;
      std::string_view tag = html.substr(tag_at, end - tag_at);
      if (IEquals(ValueOf(tag, "http-equiv"), "content-security-policy")) {
        auto content = Attribute(tag, "content");
        // No content attribute: an empty policy, and the place to add one.
        if (!content) return ValueSpan{tag_at, tag_at, tag_at, tag_at};
        // Attribute counts from the start of `tag`, so tag_at turns its offsets into offsets in
        // `html`. In `<meta content="a"` tag_at is 5 and the value begins at 10 in the tag, which
        // is 15 in `html`.
        return ValueSpan{tag_at + content->begin, tag_at + content->end, tag_at + content->outer_begin,
                         tag_at + content->outer_end};
      }
      pos = end;
      continue;
    }
    ++pos;
  }
  return std::nullopt;
}

}  // namespace

std::string CspFromHtml(std::string_view html) {
  auto span = PolicySpan(html);
  return span ? std::string(html.substr(span->begin, span->end - span->begin)) : std::string();
}

std::string WithPolicy(std::string_view html, std::string_view policy) {
  auto span = PolicySpan(html);
  if (!span) return std::string(html);
  std::string quoted = "\"";
  // The new value is put in double quotes whatever the old style was, so a '"' inside it must be
  // escaped or it would end the attribute.
  for (char c : policy) quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
  quoted += '"';
  // An existing content="" does not come this way, since its outer span still covers the two
  // quotes.
  if (span->outer_begin == span->outer_end) quoted = " content=" + quoted;  // there was no content attribute
  std::string out(html.substr(0, span->outer_begin));
  out += quoted;
  out += html.substr(span->outer_end);
  return out;
}

}  // namespace orvanti
