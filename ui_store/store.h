// The UI file store: a read-only map from a path ("/index.html",
// "/img/logo.png") to one zstd frame holding that file's bytes, packed into a
// single blob at build time (see pack/pack.h for the blob layout) and linked
// into the executable (see embedded_blob.h).
//
// No platform types: the window shell turns a Response into whatever its web
// view wants.
//
// Threads: a Store is immutable after construction. Every const method may be
// called from any number of threads at once without locking; each thread
// decodes with its own zstd context.

#ifndef ORVANTI_UI_STORE_STORE_H_
#define ORVANTI_UI_STORE_STORE_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvanti::ui_store {

// What the requested path says the answer is, from its ending alone:
// ".js", ".cjs", ".mjs" -> kScript; ".html" -> kDocument; else kOther.
// The window shell may rewrite the text of scripts and documents (the host-call
// guard); every other answer must go out byte for byte.
enum class Kind { kScript, kDocument, kOther };

struct Response {
  std::string body;          // the file's decompressed bytes
  std::string content_type;  // never empty, e.g. "text/html; charset=utf-8"
  Kind kind;                 // from the key of the entry served (see Serve)
};

// The scheme and host every address of the app's own pages carries.
inline constexpr std::string_view kOrigin = "orvanti://localhost";

// A read-only view over a packed blob. Cheap to copy (a few pointers); the
// blob is not owned and must outlive every copy (the embedded blob lives for
// the whole process).
class Store {
 public:
  // An empty store (no keys; every Lookup and Serve fails).
  Store() = default;

  // Validates the blob's header and index (magic, version, bounds of every
  // key and frame, keys sorted strictly ascending). A blob that fails any
  // check yields an empty store: valid() is false and error() says why (an
  // empty span gives "empty blob"). Nothing is thrown. Frames themselves are
  // checked when decoded.
  explicit Store(std::span<const std::byte> blob);

  Store(const Store&) = default;
  Store& operator=(const Store&) = default;

  // True when the blob passed validation.
  bool valid() const { return error_ == nullptr; }
  // Why the blob was rejected (a static string), or nullptr when valid().
  const char* error() const { return error_; }

  // Number of entries.
  size_t size() const { return count_; }

  // The decompressed bytes of the entry whose key equals `key` exactly
  // (case-sensitive), or nullopt when the key is absent or its frame cannot be
  // decoded (corrupt, truncated, more than one frame, window over 2^27).
  std::optional<std::string> Lookup(std::string_view key) const;

  // Answers one request of the app's own scheme:
  //  1. cut `address` at the first '?' or '#';
  //  2. remove "orvanti://localhost" (an address without it is refused);
  //  3. remove one trailing '/';
  //  4. percent-decode as UTF-8 (invalid sequences become U+FFFD);
  //  5. drop the leading '/'; nothing left means "index.html";
  //  6. note whether the path is a script or a document (Kind);
  //  7. look up "/" + path, then "/" + path + "/index.html", then
  //     "/index.html";
  //  9. label the bytes: by their signature first, then by the extension,
  //     else HTML.
  // Kind and the extension are taken from the key actually served, which is
  // "/" + path unless a fallback answered: the entry document given for
  // "/x.jpg" or "/x.js" is labelled HTML and kDocument, so the shell treats
  // it as the document it is (and the web view cannot show it as a picture).
  // Returns nullopt when the address is not of this origin or nothing in
  // step 7 is found (or decodes); the web view then gets an error.
  std::optional<Response> Serve(std::string_view address) const;

  // Every key, sorted ascending (byte order).
  std::vector<std::string> Keys() const;

 private:
  struct Entry {
    std::string_view key;
    std::span<const std::byte> frame;
  };
  Entry EntryAt(size_t i) const;
  // Index of `key`, or count_ when absent.
  size_t Find(std::string_view key) const;

  std::span<const std::byte> blob_;
  size_t count_ = 0;
  const char* error_ = "empty blob";
};

// --- Helpers, exposed for tests and the host -------------------------------

// Percent-decodes `s` and returns valid UTF-8: "%XX" becomes the byte XX; a
// '%' not followed by two hex digits becomes U+FFFD (the characters after it
// are kept), as does every byte sequence that is not well-formed UTF-8
// (overlong forms, surrogates, code points over U+10FFFF, stray continuation
// bytes, truncated sequences), one U+FFFD per maximal invalid subpart.
std::string PercentDecodeUtf8(std::string_view s);

// Content type from the bytes' signature (JPEG, PNG, GIF, WebP, ICO, WOFF,
// WOFF2, ...), or the empty string when the bytes have none we know.
std::string_view SniffContentType(std::span<const std::byte> bytes);
std::string_view SniffContentType(std::string_view bytes);

// Content type from a path's extension (.js/.cjs/.mjs, .css, .html, .json,
// .svg, ...); HTML for anything else.
std::string_view ContentTypeForPath(std::string_view path);

// Kind of a (decoded) path from its ending.
Kind KindForPath(std::string_view path);

}  // namespace orvanti::ui_store

#endif  // ORVANTI_UI_STORE_STORE_H_
