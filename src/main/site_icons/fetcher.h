// One web request of the icon lookup, behind a small interface so the lookup
// and the cache know nothing of the HTTP library (soup_fetcher.h is the one
// the app uses).
//
// Every implementation keeps these rules: only http and https addresses, on
// every hop of a redirect too; no cookies and no credentials of any kind go
// out; at most FetchRules::most_redirects redirects; at most
// FetchRules::most_bytes of body read (after any content decoding); nothing
// after the deadline.

#ifndef ORVANTI_MAIN_SITE_ICONS_FETCHER_H_
#define ORVANTI_MAIN_SITE_ICONS_FETCHER_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvanti::site_icons {

struct FetchRules {
  int most_redirects = 5;
  size_t most_bytes = size_t{1} << 20;
  std::string user_agent = "Orvanti site icon lookup";
};

enum class FetchError {
  kNone,
  kNotFetchable,      // not an http or https address (or a redirect to one)
  kUnreachable,       // the host could not be found or reached: perhaps offline
  kTimeout,           // the deadline passed
  kTooLarge,          // the body is larger than most_bytes
  kTooManyRedirects,  // more than most_redirects, a loop among them
  kCertificate,       // the site's TLS certificate is not valid for it
  kStopped,           // Stop() was called
  kOther,             // any other failure of the exchange
};

struct FetchResult {
  FetchError error = FetchError::kNone;
  int status = 0;            // the HTTP status of the last answer
  std::string url;           // the address that answered, after redirects
  std::string content_type;  // its media type in lower case, without parameters
  std::string body;
  std::string detail;  // what went wrong, for a diagnostic line
};

class Fetcher {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~Fetcher() = default;

  // GETs `url`, sending `accept` as the Accept header, following redirects,
  // and gives up at `deadline`. Blocks; safe to call from several threads at
  // once. A non-2xx answer is no error: its status and body come back.
  virtual FetchResult Get(const std::string& url, std::string_view accept,
                          Clock::time_point deadline) = 0;

  // Ends every Get under way and makes every later one fail, as kStopped.
  // Thread-safe.
  virtual void Stop() = 0;
};

}  // namespace orvanti::site_icons

#endif  // ORVANTI_MAIN_SITE_ICONS_FETCHER_H_
