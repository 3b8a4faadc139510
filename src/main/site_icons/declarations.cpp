/*
 * Finds the icons that a page or its web app manifest declares and sorts them by how well they
 * suit a wanted size. ReadDeclaredIcons yields a page's icons and its manifest's address;
 * ReadManifestIcons takes such a manifest's text and address and gives icons of the same kind.
 * OrderForSize puts either list, or both joined, in order of preference. Broken input leads to
 * fewer icons or none, not to an error, and addresses that Resolve refuses are dropped.
 */
#include "site_icons/declarations.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "site_icons/origin.h"

namespace orvanti::site_icons {
namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The tokens are views into `text`, which has to outlive them.
std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  constexpr std::string_view kSpace = " \t\n\f\r";
  size_t i = 0;
  while ((i = text.find_first_not_of(kSpace, i)) != std::string_view::npos) {
    size_t end = text.find_first_of(kSpace, i);
    if (end == std::string_view::npos) end = text.size();
    tokens.push_back(text.substr(i, end - i));
    i = end;
  }
  return tokens;
}

// Compares whole tokens: "shortcut icon" contains "icon", "mask-icon" does not.
bool HasToken(std::string_view list, std::string_view token) {
  for (auto t : Tokens(list)) {
    if (EqualsIgnoringCase(t, token)) return true;
  }
  return false;
}

std::string_view Name(const xmlChar* name) {
  return name != nullptr ? std::string_view(reinterpret_cast<const char*>(name)) : "";
}

// The value of the attribute `name` (any letter case), if the element has one.
std::optional<std::string> Attribute(xmlNode* node, std::string_view name) {
  for (xmlAttr* a = node->properties; a != nullptr; a = a->next) {
    if (!EqualsIgnoringCase(Name(a->name), name)) continue;
    // Gives null for an attribute without a value, which becomes an empty string; nullopt is kept
    // for an attribute that is absent.
    xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
  }
  return std::nullopt;
}

bool IsSvgType(std::string_view type) {
  // Parameters are cut off first, so "image/svg+xml;charset=utf-8" matches too.
  return EqualsIgnoringCase(type.substr(0, type.find(';')), "image/svg+xml");
}

void InitLibxml() {
  // The flag is shared by all threads, so parsers starting together wait for one initialisation.
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// Every element under `root` (itself included), in document order, without
// recursion: deep nesting in a hostile page cannot exhaust the stack.
template <typename Visit>
void ForEachElement(xmlNode* root, Visit visit) {
  std::vector<xmlNode*> stack;
  if (root != nullptr) stack.push_back(root);
  while (!stack.empty()) {
    xmlNode* node = stack.back();
    stack.pop_back();
    // The sibling goes on the stack before the children, so the children come off first and
    // document order is kept. It also has to happen before the type test, or a text node would cut
    // off the elements after it. Siblings of `root` itself are left out.
    if (node != root && node->next != nullptr) stack.push_back(node->next);
    if (node->type != XML_ELEMENT_NODE) continue;
    visit(node);
    if (node->children != nullptr) stack.push_back(node->children);
  }
}

}  // namespace

// Gives the longer side of the largest size, or 0 when no token is usable: "16x16 32X48 any" gives
// 48 and sets `scalable`. The flag is only ever set, not cleared, so the caller has to initialise
// it.
int LargestSize(std::string_view sizes, bool* scalable) {
  int largest = 0;
  for (auto token : Tokens(sizes)) {
    if (EqualsIgnoringCase(token, "any")) {
      if (scalable != nullptr) *scalable = true;
      continue;
    }
    const size_t x = token.find_first_of("xX");
    if (x == std::string_view::npos || x == 0 || x + 1 >= token.size()) continue;
    auto number = [](std::string_view digits) -> int {
      // Five digits keep the sum far within int. A 0 from here marks the number as unusable, and
      // the whole size is then ignored.
      if (digits.empty() || digits.size() > 5 || digits[0] == '0') return 0;
      int n = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
      }
      return n;
    };
    const int w = number(token.substr(0, x)), h = number(token.substr(x + 1));
    if (w > 0 && h > 0) largest = std::max(largest, std::max(w, h));
  }
  return largest;
}

PageDeclarations ReadDeclaredIcons(std::string_view html, std::string_view page_url) {
  PageDeclarations found;
  // The parser takes the length as an int, so a longer text is refused before the cast.
  if (html.empty() || html.size() > INT_MAX) return found;
  InitLibxml();
  htmlParserCtxtPtr context = htmlNewParserCtxt();
  if (context == nullptr) return found;
  // HTML_PARSE_RECOVER still builds a tree from broken markup, and HTML_PARSE_NONET keeps the
  // parser from loading anything over the network.
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                      HTML_PARSE_NONET | HTML_PARSE_COMPACT;
  htmlDocPtr doc = htmlCtxtReadMemory(context, html.data(), static_cast<int>(html.size()), nullptr,
                                      nullptr, options);
  if (doc == nullptr) {
    htmlFreeParserCtxt(context);
    return found;
  }
  xmlNode* root = xmlDocGetRootElement(doc);

  // The document's base: its first <base> with an href, wherever it stands.
  std::string base(page_url);
  // The first href settles the base even when it does not resolve; the page's own address then
  // stays in force and later <base> elements are ignored.
  bool have_base = false;
  ForEachElement(root, [&](xmlNode* node) {
    if (have_base || !EqualsIgnoringCase(Name(node->name), "base")) return;
    if (auto href = Attribute(node, "href")) {
      if (auto resolved = Resolve(page_url, *href)) base = *resolved;
      have_base = true;
    }
  });

  // A second walk, because a <base> may stand after the links it applies to.
  ForEachElement(root, [&](xmlNode* node) {
    if (!EqualsIgnoringCase(Name(node->name), "link")) return;
    auto rel = Attribute(node, "rel");
    auto href = Attribute(node, "href");
    if (!rel || !href) return;
    // Tested first, so a link whose rel names both "manifest" and "icon" counts as a manifest. The
    // first one that resolves is kept.
    if (HasToken(*rel, "manifest")) {
      if (!found.manifest) found.manifest = Resolve(base, *href);
      return;
    }
    IconSource source;
    if (HasToken(*rel, "icon")) {
      source = IconSource::kLink;
    } else if (HasToken(*rel, "apple-touch-icon") || HasToken(*rel, "apple-touch-icon-precomposed")) {
      source = IconSource::kAppleTouch;
    } else {
      return;
    }
    // Only this link is passed over and the walk goes on, so a manifest declared after the last
    // accepted icon is still found.
    if (found.icons.size() >= kMostDeclaredIcons) return;
    auto url = Resolve(base, *href);
    if (!url) return;
    DeclaredIcon icon{*url, 0, false, source};
    if (auto sizes = Attribute(node, "sizes")) icon.size = LargestSize(*sizes, &icon.scalable);
    if (auto type = Attribute(node, "type"); type && IsSvgType(*type)) icon.scalable = true;
    found.icons.push_back(std::move(icon));
  });

  // The results hold their own copies of the strings, so the tree can be freed here.
  xmlFreeDoc(doc);
  htmlFreeParserCtxt(context);
  return found;
}

std::vector<DeclaredIcon> ReadManifestIcons(std::string_view json, std::string_view manifest_url) {
  std::vector<DeclaredIcon> icons;
  // With exceptions off, a syntax error gives a discarded value, which is not an object and so
  // ends in an empty list.
  auto doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return icons;
  auto list = doc.find("icons");
  if (list == doc.end() || !list->is_array()) return icons;
  for (const auto& entry : *list) {
    if (icons.size() >= kMostDeclaredIcons) break;
    if (!entry.is_object()) continue;
    auto src = entry.find("src");
    if (src == entry.end() || !src->is_string()) continue;
    // Skipped only when "monochrome" stands without "any": "monochrome any" and "maskable" are
    // kept, as is an entry without a purpose.
    if (auto purpose = entry.find("purpose");
        purpose != entry.end() && purpose->is_string() && !HasToken(purpose->get<std::string>(), "any") &&
        HasToken(purpose->get<std::string>(), "monochrome")) {
      continue;  // a one-colour mask, not a picture of the site
    }
    auto url = Resolve(manifest_url, src->get<std::string>());
    if (!url) continue;
    DeclaredIcon icon{*url, 0, false, IconSource::kManifest};
    // A value of the wrong type is treated as absent, so the icon stays with size 0, meaning
    // unknown.
    if (auto sizes = entry.find("sizes"); sizes != entry.end() && sizes->is_string()) {
      icon.size = LargestSize(sizes->get<std::string>(), &icon.scalable);
    }
    if (auto type = entry.find("type");
        type != entry.end() && type->is_string() && IsSvgType(type->get<std::string>())) {
      icon.scalable = true;
    }
    icons.push_back(std::move(icon));
  }
  return icons;
}

std::vector<DeclaredIcon> OrderForSize(std::vector<DeclaredIcon> icons, int wanted) {
  auto size_of = [](const DeclaredIcon& icon) {
    // A touch icon that states no size is taken as 180 pixels, so it ranks as large enough for any
    // wanted size up to that.
    if (icon.size == 0 && icon.source == IconSource::kAppleTouch) return 180;
    return icon.size;
  };
  // Rank: 0 large enough, 1 scalable, 2 unknown, 3 too small.
  auto rank = [&](const DeclaredIcon& icon) {
    const int size = size_of(icon);
    // Tested before `scalable`, so a scalable icon with a large enough stated size ranks with the
    // fitting ones. `wanted` should be positive: at 0 even an unknown size would count as large
    // enough.
    if (size >= wanted) return 0;
    if (icon.scalable) return 1;
    if (size == 0) return 2;
    return 3;
  };
  // Fitting icons go from the smallest up, too small ones from the largest down. For 64, the sizes
  // 16, 128, unknown, 32, 64 and an unsized SVG become 64, 128, SVG, unknown, 32, 16. Ties keep
  // the order of declaration, which needs the stable sort.
  std::stable_sort(icons.begin(), icons.end(), [&](const DeclaredIcon& a, const DeclaredIcon& b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    if (ra == 0) return size_of(a) < size_of(b);
    if (ra == 3) return size_of(a) > size_of(b);
    return false;
  });
  return icons;
}

}  // namespace orvanti::site_icons
