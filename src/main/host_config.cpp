#include "host_config.h"

#include <cctype>
#include <optional>

namespace orvanti {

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
  main.file_drop = true;
  config.windows.push_back(main);

  config.content_security_policy = std::string(kContentSecurityPolicy);
  return config;
}

namespace {

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Attributes of one start tag, from just after the tag name to '>'.
// Returns the value of `name` (case-insensitive), unquoted.
std::optional<std::string> Attribute(std::string_view tag, std::string_view name) {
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
    std::string value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const char q = tag[i++];
        size_t end = tag.find(q, i);
        if (end == std::string_view::npos) end = tag.size();
        value = std::string(tag.substr(i, end - i));
        i = end + 1;
      } else {
        size_t s2 = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        value = std::string(tag.substr(s2, i - s2));
      }
    }
    if (attr.empty()) {
      ++i;
      continue;
    }
    if (IEquals(attr, name)) return value;
  }
  return std::nullopt;
}

}  // namespace

std::string CspFromHtml(std::string_view html) {
  size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    if (html.substr(pos, 4) == "<!--") {
      size_t end = html.find("-->", pos + 4);
      if (end == std::string_view::npos) return "";
      pos = end + 3;
      continue;
    }
    if (pos + 5 <= html.size() && IEquals(html.substr(pos + 1, 4), "meta") &&
        pos + 5 < html.size() &&
        (std::isspace(static_cast<unsigned char>(html[pos + 5])) || html[pos + 5] == '/')) {
      size_t end = html.find('>', pos);
      if (end == std::string_view::npos) return "";
      std::string_view tag = html.substr(pos + 5, end - pos - 5);
      auto equiv = Attribute(tag, "http-equiv");
      if (equiv && IEquals(*equiv, "content-security-policy")) {
        return Attribute(tag, "content").value_or("");
      }
      pos = end;
      continue;
    }
    ++pos;
  }
  return "";
}

}  // namespace orvanti
