// The options of the embedded backend: where its data lives, the template
// seed, the clock and random source, the scrypt cost and the sign-in
// lockout. Plain types, so that every layer can take them (backend.h opens a
// backend with them).
#ifndef ORVANTI_CLOUD_OPTIONS_H_
#define ORVANTI_CLOUD_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvanti::cloud {

// Source of the template seed: the generated template documents (the text of
// template-documents.json: {documents, objects}, the fields in the stored
// value form) and preview bytes by file name. Either function may be empty or
// answer nullopt: then nothing is seeded and the next start tries again.
struct SeedSource {
  std::function<std::optional<std::string>()> documents;                    // text of template-documents.json
  std::function<std::optional<std::string>(std::string_view file)> preview;  // bytes of a preview picture
};

// A seed source reading `<dir>/template-documents.json` and `<dir>/previews/<file>`.
SeedSource SeedFromDirectory(std::filesystem::path dir);

// scrypt cost of new password hashes. The defaults cost 50-150 ms on a
// current desktop; tests may lower them. Existing hashes keep the parameters
// they were made with (the stored form names them).
struct ScryptParams {
  int log2_n = 15;  // N = 2^log2_n
  int r = 8;
  int p = 1;
};

struct Options {
  // Directory holding cloud.sqlite3 (+ -wal, -shm), cloud.notify and outbox/.
  // Created (mode 0700) when missing; Open refuses one of another user, and
  // removes group and other permissions from it and the files in it.
  std::filesystem::path data_dir;
  SeedSource seed;
  // Microseconds since the Unix epoch; defaults to the system clock.
  std::function<int64_t()> now_micros;
  // Fills the buffer with cryptographically strong random bytes; defaults to
  // OpenSSL's RAND_bytes. Must never fail (abort instead).
  std::function<void(uint8_t* out, size_t len)> random_bytes;
  ScryptParams scrypt;
  // Failed sign-ins for one address within `lockout_window_micros` after which
  // further sign-ins for it get auth/too-many-requests until the window passes.
  int max_failed_sign_ins = 5;
  int64_t lockout_window_micros = 60LL * 1000 * 1000;
  // Lifetime of a password-reset code.
  int64_t reset_code_lifetime_micros = 60LL * 60 * 1000 * 1000;
  // Watch the data directory for commits by other processes (inotify) and
  // push the resulting snapshots. Off only in tests that want no thread.
  bool watch_other_processes = true;
  // Adds the watch on `path` to the inotify instance `inotify_fd`; returns
  // the watch descriptor, or -1 with errno set. Defaults to
  // inotify_add_watch. When watching is impossible (no inotify, no watch
  // left), Open writes one warning line to stderr and the backend works
  // without noticing other processes' commits.
  std::function<int(int inotify_fd, const std::filesystem::path& path)> add_watch;
};

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_OPTIONS_H_
