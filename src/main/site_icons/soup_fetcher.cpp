/*
 * Fetches an address with blocking libsoup calls on the caller's thread, within limits on time,
 * size and redirects. Get registers a cancellable with the Watchdog, whose own thread cancels it
 * at the deadline, and then runs Exchange, which follows redirects itself and checks each address
 * before asking for it. ReadBody collects the final answer. Afterwards Get uses the Watchdog's
 * record to tell a timeout from a stop. Stop cancels what is running and makes every later request
 * start out cancelled.
 */
#include "site_icons/soup_fetcher.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "site_icons/origin.h"

namespace orvanti::site_icons {
namespace {

using Clock = Fetcher::Clock;

// Cancels each registered request when its deadline passes, and all of them
// on Stop. One thread for every request of the fetcher.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Run(); }) {}
  ~Watchdog() {
    {
      // Set under the lock so that Run cannot miss it between testing `ending_` and starting to
      // wait. The block ends before join because Run needs the mutex to finish.
      std::lock_guard lock(mu_);
      ending_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Watches `cancellable` until Forget(the id returned). When the fetcher is
  // stopped already, cancels it at once.
  uint64_t Watch(GCancellable* cancellable, Clock::time_point deadline) {
    std::lock_guard lock(mu_);
    const uint64_t id = ++next_id_;
    // Nothing is stored in this case, so Forget returns false for the id and Get reports kStopped,
    // not kTimeout.
    if (stopped_) {
      g_cancellable_cancel(cancellable);
      return id;
    }
    // The entry takes its own reference, which Forget releases, so the object stays valid for as
    // long as the watchdog thread can reach it.
    entries_.emplace(id, Entry{deadline, G_CANCELLABLE(g_object_ref(cancellable)), false});
    // The new deadline may be earlier than the one Run is sleeping towards, so Run has to work out
    // its wait again.
    cv_.notify_all();
    return id;
  }
  // Stops watching; true when the request was cancelled for its deadline.
  bool Forget(uint64_t id) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    const bool expired = it->second.expired;
    g_object_unref(it->second.cancellable);
    entries_.erase(it);
    return expired;
  }
  void StopAll() {
    // Setting the flag and cancelling happen under one lock: a request is either in the map
    // already and cancelled here, or it comes later and Watch cancels it.
    std::lock_guard lock(mu_);
    stopped_ = true;
    for (auto& [id, entry] : entries_) g_cancellable_cancel(entry.cancellable);
  }
  bool stopped() {
    std::lock_guard lock(mu_);
    return stopped_;
  }

 private:
  struct Entry {
    Clock::time_point deadline;
    GCancellable* cancellable;
    bool expired;
  };

  void Run() {
    std::unique_lock lock(mu_);
    while (!ending_) {
      // The maximum stands for "no deadline pending". With entries due in 2 and 5 seconds, Run
      // sleeps 2, cancels the first, then sleeps the remaining 3. An early wake-up only repeats
      // the scan.
      auto next = Clock::time_point::max();
      const auto now = Clock::now();
      for (auto& [id, entry] : entries_) {
        // An expired entry stays in the map until Forget reads its flag, but must not be cancelled
        // again.
        if (entry.expired) continue;
        if (entry.deadline <= now) {
          entry.expired = true;
          g_cancellable_cancel(entry.cancellable);
        } else {
          next = std::min(next, entry.deadline);
        }
      }
      if (next == Clock::time_point::max()) {
        cv_.wait(lock);
      } else {
        cv_.wait_until(lock, next);
      }
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<uint64_t, Entry> entries_;
  uint64_t next_id_ = 0;
  bool stopped_ = false;
  bool ending_ = false;
  // Declared last because members are built in order: Run uses the mutex, the map and the flags as
  // soon as the thread starts.
  std::thread thread_;
};

// This thread's session: made on first use, released when the thread ends.
class ThreadSession {
 public:
  explicit ThreadSession(const std::string& user_agent) {
    session_ = soup_session_new_with_options("user-agent", user_agent.c_str(), nullptr);
    // No credentials: without the manager a 401 is just an answer. There is
    // no cookie jar unless one is added.
    soup_session_remove_feature_by_type(session_, SOUP_TYPE_AUTH_MANAGER);
  }
  ~ThreadSession() { g_object_unref(session_); }
  ThreadSession(const ThreadSession&) = delete;
  ThreadSession& operator=(const ThreadSession&) = delete;
  SoupSession* get() const { return session_; }

 private:
  SoupSession* session_;
};

template <typename T>
struct Unref {
  void operator()(T* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <typename T>
using GObj = std::unique_ptr<T, Unref<T>>;

bool IsRedirect(unsigned status) {
  // Other 3xx codes, such as 300 and 304, are treated as ordinary answers.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The domain is tested before the code because code numbers have meaning only within their domain.
// A cancelled request comes out as kOther, which Get then replaces.
FetchError ErrorOf(const GError* error) {
  if (error->domain == G_TLS_ERROR) return FetchError::kCertificate;
  if (error->domain == G_RESOLVER_ERROR) return FetchError::kUnreachable;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_NOT_FOUND:
        return FetchError::kUnreachable;
      case G_IO_ERROR_TIMED_OUT:
        return FetchError::kTimeout;
      default:
        break;
    }
  }
  return FetchError::kOther;
}

class SoupFetcher final : public Fetcher {
 public:
  explicit SoupFetcher(FetchRules rules) : rules_(std::move(rules)) {}

  FetchResult Get(const std::string& url, std::string_view accept,
                  Clock::time_point deadline) override {
    thread_local ThreadSession session(rules_.user_agent);
    FetchResult result;
    result.url = url;
    GObj<GCancellable> cancellable(g_cancellable_new());
    const uint64_t watch = watchdog_.Watch(cancellable.get(), deadline);
    Exchange(session.get(), std::string(accept), cancellable.get(), &result);
    const bool expired = watchdog_.Forget(watch);
    // Only a failed request is relabelled. One that finished just before its cancellation keeps
    // its result.
    if (result.error != FetchError::kNone && g_cancellable_is_cancelled(cancellable.get())) {
      result.error = expired ? FetchError::kTimeout : FetchError::kStopped;
    }
    // Drops a partly read body, so callers see body bytes only on success. The status and address
    // of the last answer remain.
    if (result.error != FetchError::kNone) result.body.clear();
    return result;
  }

  void Stop() override { watchdog_.StopAll(); }

 private:
  void Exchange(SoupSession* session, const std::string& accept, GCancellable* cancellable,
                FetchResult* result) {
    std::string url = result->url;
    // `hop` counts the redirects already followed. With most_redirects at 3, hops 0, 1 and 2 may
    // each lead on, and a redirect answer at hop 3 is an error.
    for (int hop = 0;; ++hop) {
      if (!IsFetchable(url)) {
        result->error = FetchError::kNotFetchable;
        result->detail = "not an http or https address";
        return;
      }
      GObj<SoupMessage> message(soup_message_new("GET", url.c_str()));
      if (!message) {
        result->error = FetchError::kNotFetchable;
        result->detail = "the address does not parse";
        return;
      }
      // Makes libsoup hand back the redirect itself; otherwise it would go to the next address
      // without the IsFetchable check above.
      soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
      soup_message_headers_replace(soup_message_get_request_headers(message.get()), "Accept",
                                   accept.c_str());
      GError* error = nullptr;
      GObj<GInputStream> stream(soup_session_send(session, message.get(), cancellable, &error));
      if (!stream) {
        result->error = ErrorOf(error);
        result->detail = error->message;
        g_error_free(error);
        return;
      }
      const unsigned status = soup_message_get_status(message.get());
      SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
      result->status = static_cast<int>(status);
      result->url = url;
      if (IsRedirect(status)) {
        const char* location = soup_message_headers_get_one(headers, "Location");
        g_input_stream_close(stream.get(), nullptr, nullptr);
        if (location == nullptr) return;  // a redirect to nowhere is the answer itself
        if (hop >= rules_.most_redirects) {
          result->error = FetchError::kTooManyRedirects;
          result->detail = "more than " + std::to_string(rules_.most_redirects) + " redirects";
          return;
        }
        // A relative Location is resolved against the address that sent it, which after the first
        // hop is no longer the one the caller gave.
        auto next = Resolve(url, location);
        if (!next) {
          result->error = FetchError::kNotFetchable;
          result->detail = "a redirect to an address that is not http or https";
          return;
        }
        url = *next;
        continue;
      }
      if (const char* type = soup_message_headers_get_content_type(headers, nullptr)) {
        result->content_type = type;
        // Media types ignore case, so "Image/PNG" is stored as "image/png" and can be compared
        // directly.
        for (char& c : result->content_type) c = g_ascii_tolower(c);
      }
      // Refuses early when the declared length is already too large. An answer without a declared
      // length, such as a chunked one, is limited in ReadBody.
      if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
          soup_message_headers_get_content_length(headers) > static_cast<goffset>(rules_.most_bytes)) {
        result->error = FetchError::kTooLarge;
        result->detail = "the answer is larger than the limit";
        g_input_stream_close(stream.get(), nullptr, nullptr);
        return;
      }
      ReadBody(stream.get(), cancellable, result);
      g_input_stream_close(stream.get(), nullptr, nullptr);
      return;
    }
  }

  void ReadBody(GInputStream* stream, GCancellable* cancellable, FetchResult* result) {
    char block[16384];
    for (;;) {
      GError* error = nullptr;
      const gssize n = g_input_stream_read(stream, block, sizeof block, cancellable, &error);
      if (n < 0) {
        result->error = ErrorOf(error);
        result->detail = error->message;
        g_error_free(error);
        return;
      }
      if (n == 0) return;
      // Checked before appending, so the body never grows past the limit. With a limit of 100 and
      // 90 bytes held, a block of 10 is accepted and one of 11 fails.
      if (result->body.size() + static_cast<size_t>(n) > rules_.most_bytes) {
        result->error = FetchError::kTooLarge;
        result->detail = "the answer is larger than the limit";
        return;
      }
      result->body.append(block, static_cast<size_t>(n));
    }
  }

  // Constant after construction, so Get can read it from several threads without a lock.
  const FetchRules rules_;
  Watchdog watchdog_;
};

}  // namespace

std::unique_ptr<Fetcher> NewSoupFetcher(FetchRules rules) {
  return std::make_unique<SoupFetcher>(std::move(rules));
}

}  // namespace orvanti::site_icons
