/*
 * Turns files into zstd frames and lays them out as one blob that Store can search. PackFiles and
 * PackDirectory hand one job per file to RunParallel, where each worker reuses its own compression
 * context and writes its result to the slot with the file's index. BuildBlob then sorts the slots
 * by key, so the bytes do not depend on the thread count or the listing order. WriteIfChanged puts
 * a blob on disk and leaves an identical file alone. The first reason for a failure travels up
 * through the error string.
 */
#include "ui_store/pack/pack.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include "ui_store/blob_format.h"
#include "ui_store/store.h"

namespace orvanti::ui_store::pack {
namespace {

// Lets CCtxPtr free the context on every return path.
struct CCtxDeleter {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
using CCtxPtr = std::unique_ptr<ZSTD_CCtx, CCtxDeleter>;

// zstd returns a size_t that is either a result or an encoded error. On an error this writes
// "what: reason"; on success *error is left as it was.
bool Check(size_t ret, const char* what, std::string* error) {
  if (!ZSTD_isError(ret)) return true;
  *error = std::string(what) + ": " + ZSTD_getErrorName(ret);
  return false;
}

std::optional<std::string> Compress(ZSTD_CCtx* c, std::string_view data, int level,
                                    std::string* error) {
  // Workers use one context for many files. The full reset drops the parameters and any unfinished
  // frame of the previous call, so a frame depends only on its data and level.
  ZSTD_CCtx_reset(c, ZSTD_reset_session_and_parameters);
  if (!Check(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level), "level", error) ||
      !Check(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, format::kWindowLog), "window log",
             error) ||
      !Check(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0), "content size", error) ||
      !Check(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 0), "checksum", error) ||
      !Check(ZSTD_CCtx_setParameter(c, ZSTD_c_dictIDFlag, 0), "dictionary id", error))
    return std::nullopt;
  // Only a starting size: both loops below double the buffer when it fills up.
  std::string out(ZSTD_compressBound(data.size()) + 64, '\0');
  ZSTD_outBuffer o{out.data(), out.size(), 0};
  // All input goes in with ZSTD_e_continue first: given everything at once
  // with ZSTD_e_end, zstd would learn the size and shrink the window it
  // declares to fit it.
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  // The body runs once even for empty data, so zstd has begun the frame without a known size
  // before ZSTD_e_end is given.
  do {
    if (!Check(ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue), "compress", error))
      return std::nullopt;
    // The resize may move the string, so the pointer and size are set again. o.pos stays: a full
    // buffer of 1000 bytes becomes 2000 and writing goes on at 1000.
    if (o.pos == o.size) out.resize(out.size() * 2), o.dst = out.data(), o.size = out.size();
  } while (in.pos < in.size);
  for (;;) {
    // Returns an estimate of the bytes still to be flushed. The frame is complete only at 0, so
    // the loop repeats until then.
    size_t left = ZSTD_compressStream2(c, &o, &in, ZSTD_e_end);
    if (!Check(left, "compress", error)) return std::nullopt;
    if (left == 0) break;
    if (o.pos == o.size) out.resize(out.size() * 2), o.dst = out.data(), o.size = out.size();
  }
  out.resize(o.pos);
  return out;
}

// Runs job(i) for i in [0, n) on up to `threads` threads, each with its own
// compression context. Stops early after the first failure.
template <typename Job>
bool RunParallel(size_t n, unsigned threads, Job job, std::string* error) {
  // hardware_concurrency may return 0 when the count is unknown; max turns that into one thread.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // No more threads than jobs, but at least one: 8 threads for 3 files become 3, and for no files
  // become 1.
  threads = static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(n, 1)));
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  // One slot per worker, so that errors can be written without a lock.
  std::vector<std::string> errors(threads);
  auto worker = [&](unsigned t) {
    CCtxPtr c(ZSTD_createCCtx());
    if (!c) {
      errors[t] = "cannot create a zstd context";
      failed = true;
      return;
    }
    // The failure flag is tested before an index is taken, so no new job starts once a failure is
    // seen; jobs already running finish. The atomic increment gives each index to one worker only.
    for (size_t i; !failed && (i = next++) < n;) {
      if (!job(i, c.get(), &errors[t])) failed = true;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker, t);
  // The calling thread is worker 0, so with one thread nothing is spawned.
  worker(0);
  // The workers hold references to the locals above, and the error slots may be read only after
  // they have all ended.
  for (auto& th : pool) th.join();
  if (!failed) return true;
  // Several workers may have failed. The lowest worker number with a message wins, which need not
  // be the earliest failure.
  for (auto& e : errors)
    if (!e.empty()) {
      *error = e;
      break;
    }
  return false;
}

bool ReadWhole(const std::filesystem::path& p, std::string* out, std::string* error) {
  std::ifstream f(p, std::ios::binary);
  if (!f) {
    *error = "cannot open " + p.string() + ": " + std::strerror(errno);
    return false;
  }
  std::error_code ec;
  auto size = std::filesystem::file_size(p, ec);
  if (ec) {
    *error = "cannot read " + p.string() + ": " + ec.message();
    return false;
  }
  out->resize(size);
  f.read(out->data(), static_cast<std::streamsize>(size));
  // Catches a size that changed after file_size. If 10 bytes were expected, a file cut to 7 gives
  // a gcount of 7, and one grown to 12 still has a byte for peek to find. An empty file passes
  // with 0 and end of file.
  if (static_cast<uint64_t>(f.gcount()) != size || f.peek() != std::char_traits<char>::eof()) {
    *error = "cannot read " + p.string() + " whole (changed while reading?)";
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> CompressFrame(std::string_view data, int level,
                                         std::string* error) {
  CCtxPtr c(ZSTD_createCCtx());
  if (!c) {
    *error = "cannot create a zstd context";
    return std::nullopt;
  }
  return Compress(c.get(), data, level, error);
}

// Decides by the leading bytes, not the file name. Types outside the list, such as TTF fonts and
// icons, and data with no known signature, empty data included, get level 9.
int LevelFor(std::string_view data) {
  std::string_view type = SniffContentType(data);
  for (std::string_view packed : {"image/jpeg", "image/png", "image/gif", "image/webp",
                                  "font/woff", "font/woff2"})
    if (type == packed) return 1;
  return 9;
}

std::optional<std::string> BuildBlob(std::vector<Entry> entries, std::string* error) {
  using namespace format;
  // std::string compares as unsigned bytes, the same order Store checks on opening and relies on
  // for its binary search.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  uint64_t keys_size = 0, frames_size = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.key.empty() || e.key[0] != '/') {
      *error = "key does not begin with '/': \"" + e.key + "\"";
      return std::nullopt;
    }
    // After the sort equal keys are neighbours, so looking at the previous one is enough.
    if (i > 0 && entries[i - 1].key == e.key) {
      *error = "duplicate key " + e.key;
      return std::nullopt;
    }
    // Both lengths and the entry count are written as 32-bit fields; a larger value would be cut
    // off by the casts below.
    if (e.key.size() > UINT32_MAX || e.frame.size() > UINT32_MAX || entries.size() > UINT32_MAX) {
      *error = "entry too large: " + e.key;
      return std::nullopt;
    }
    keys_size += e.key.size();
    frames_size += e.frame.size();
  }
  std::string blob;
  blob.reserve(kHeaderSize + entries.size() * kRecordSize + keys_size + frames_size);
  blob.append(kMagic);
  AppendU32(&blob, static_cast<uint32_t>(entries.size()));
  AppendU32(&blob, 0);
  // Offsets count from the start of the blob: records first, then all keys, then all frames. If
  // the keys start at K, "/a" and "/bc" lie at K and K + 2, and the frames begin at K + 5.
  uint64_t key_off = kHeaderSize + entries.size() * kRecordSize;
  uint64_t frame_off = key_off + keys_size;
  for (const Entry& e : entries) {
    AppendU64(&blob, key_off);
    AppendU64(&blob, frame_off);
    AppendU32(&blob, static_cast<uint32_t>(e.key.size()));
    AppendU32(&blob, static_cast<uint32_t>(e.frame.size()));
    key_off += e.key.size();
    frame_off += e.frame.size();
  }
  // Keys and frames must be appended in the order of the records, since the offsets above were
  // summed in that order.
  for (const Entry& e : entries) blob.append(e.key);
  for (const Entry& e : entries) blob.append(e.frame);
  return blob;
}

std::optional<std::string> PackFiles(const std::vector<File>& files, unsigned threads,
                                     std::string* error) {
  // Sized before the threads start, so each job fills its own element and the vector never
  // reallocates under them.
  std::vector<Entry> entries(files.size());
  bool ok = RunParallel(
      files.size(), threads,
      [&](size_t i, ZSTD_CCtx* c, std::string* err) {
        auto frame = Compress(c, files[i].data, LevelFor(files[i].data), err);
        if (!frame) return false;
        entries[i] = Entry{files[i].key, std::move(*frame)};
        return true;
      },
      error);
  if (!ok) return std::nullopt;
  return BuildBlob(std::move(entries), error);
}

std::optional<std::string> PackDirectory(const std::filesystem::path& dir, unsigned threads,
                                         std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = "not a directory: " + dir.string();
    return std::nullopt;
  }
  std::vector<fs::path> paths;
  std::vector<std::string> keys;
  fs::recursive_directory_iterator it(dir, ec), end;
  // An error while advancing ends the loop and is reported after it. Links to directories are not
  // entered, which is the iterator's default.
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // Pure text work on the path: for the directory "ui", the file "ui/img/logo.png" gets the key
    // "/img/logo.png".
    fs::path rel = it->path().lexically_relative(dir);
    paths.push_back(it->path());
    keys.push_back("/" + rel.generic_string());
  }
  if (ec) {
    *error = "cannot list " + dir.string() + ": " + ec.message();
    return std::nullopt;
  }
  std::vector<Entry> entries(paths.size());
  bool ok = RunParallel(
      paths.size(), threads,
      [&](size_t i, ZSTD_CCtx* c, std::string* err) {
        // Files are read inside the job, so each thread holds the contents of only one at a time.
        std::string data;
        if (!ReadWhole(paths[i], &data, err)) return false;
        auto frame = Compress(c, data, LevelFor(data), err);
        if (!frame) return false;
        entries[i] = Entry{keys[i], std::move(*frame)};
        return true;
      },
      error);
  if (!ok) return std::nullopt;
  return BuildBlob(std::move(entries), error);
}

bool WriteIfChanged(const std::filesystem::path& path, std::string_view blob, bool* written,
                    std::string* error) {
  namespace fs = std::filesystem;
  *written = false;
  std::error_code ec;
  // The size is compared first, so the old file is read only when it could be equal.
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == blob.size() && !ec) {
    std::string old;
    std::string ignored;
    // If the old file cannot be read, its error is dropped and the blob is simply written anew.
    if (ReadWhole(path, &old, &ignored) && old == blob) return true;
  }
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  // The temporary file sits beside the target, so the rename stays within one directory and a
  // reader does not see a half-written blob.
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(blob.data(), static_cast<std::streamsize>(blob.size()));
    // Closing flushes the buffer, so a late write error shows in the stream state tested next,
    // before the rename.
    f.close();
    if (!f) {
      *error = "cannot write " + tmp.string() + ": " + std::strerror(errno);
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    *error = "cannot replace " + path.string() + ": " + ec.message();
    fs::remove(tmp, ec);
    return false;
  }
  *written = true;
  return true;
}

}  // namespace orvanti::ui_store::pack
