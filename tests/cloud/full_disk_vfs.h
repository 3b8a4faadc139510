// A test-only SQLite VFS over the default one that behaves like a disk with
// a fixed amount of free space: writes that grow a file take space, and a
// write that needs more than is left writes what fits and fails with
// SQLITE_FULL (as write(2) does on a full disk; rewriting bytes a file
// already has needs no space). Truncating or deleting a file gives its space
// back. The same idea as SQLite's own I/O-error tests, without root or a
// small file system.
//
// Install() makes it the default VFS, so a Backend opened afterwards uses it;
// Remove() restores the previous default. Not thread-safe to install or
// remove while a database is open through it; SetFree may be called any time.
#ifndef ORVANTI_CLOUD_FULL_DISK_VFS_H_
#define ORVANTI_CLOUD_FULL_DISK_VFS_H_

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>

namespace orvanti::cloud::testing {

class FullDiskVfs {
 public:
  static constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max() / 2;

  static void Install() {
    State& s = state();
    s.base = sqlite3_vfs_find(nullptr);
    s.vfs = *s.base;
    s.vfs.zName = "orvanti-full-disk";
    s.vfs.szOsFile = static_cast<int>(sizeof(File)) + s.base->szOsFile;
    s.vfs.pNext = nullptr;
    s.vfs.xOpen = Open;
    s.vfs.xDelete = Delete;
    sqlite3_vfs_register(&s.vfs, 1);
  }
  static void Remove() {
    sqlite3_vfs_unregister(&state().vfs);
    sqlite3_vfs_register(state().base, 1);
  }
  // Bytes the "disk" still has.
  static void SetFree(int64_t bytes) {
    std::lock_guard<std::mutex> lock(state().mu);
    state().free = bytes;
  }
  // Writes refused for want of space so far.
  static int64_t refused() {
    std::lock_guard<std::mutex> lock(state().mu);
    return state().refused;
  }

 private:
  struct File {
    sqlite3_file base;  // pMethods: the shim's table
    sqlite3_file* real;
  };
  struct State {
    sqlite3_vfs* base = nullptr;
    sqlite3_vfs vfs{};
    std::mutex mu;
    int64_t free = kUnlimited;
    int64_t refused = 0;
  };
  static State& state() {
    static State s;
    return s;
  }
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    State& s = state();
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    int rc = s.base->xOpen(s.base, name, file->real, flags, out_flags);
    if (rc != SQLITE_OK || !file->real->pMethods) {
      file->base.pMethods = nullptr;
      return rc;
    }
    static const sqlite3_io_methods kMethods = {
        3,
        Close,
        [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), p, n, o); },
        Write,
        Truncate,
        [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
        [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
        [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
        [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
        [](sqlite3_file* f, int pg, int pgsz, int extend, void volatile** pp) {
          return Real(f)->pMethods->xShmMap(Real(f), pg, pgsz, extend, pp);
        },
        [](sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); },
        [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
        [](sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); },
        [](sqlite3_file*, sqlite3_int64, int, void** pp) {
          *pp = nullptr;  // no memory-mapped access: every write goes through Write
          return SQLITE_OK;
        },
        [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; },
    };
    file->base.pMethods = &kMethods;
    return rc;
  }
  static int Close(sqlite3_file* f) {
    sqlite3_file* r = Real(f);
    return r->pMethods->xClose(r);
  }
  static int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* r = Real(f);
    sqlite3_int64 size = 0;
    if (int rc = r->pMethods->xFileSize(r, &size); rc != SQLITE_OK) return rc;
    const int64_t grows = std::max<int64_t>(0, offset + amount - size);
    State& s = state();
    int fits = amount;
    {
      std::lock_guard<std::mutex> lock(s.mu);
      if (grows > s.free) {
        fits = static_cast<int>(std::max<int64_t>(0, size + s.free - offset));
        s.free -= std::max<int64_t>(0, offset + fits - size);
        ++s.refused;
      } else {
        s.free -= grows;
      }
    }
    if (fits > 0)
      if (int rc = r->pMethods->xWrite(r, data, fits, offset); rc != SQLITE_OK) return rc;
    return fits == amount ? SQLITE_OK : SQLITE_FULL;
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 to) {
    sqlite3_file* r = Real(f);
    sqlite3_int64 size = 0;
    r->pMethods->xFileSize(r, &size);
    int rc = r->pMethods->xTruncate(r, to);
    if (rc == SQLITE_OK && to < size) {
      std::lock_guard<std::mutex> lock(state().mu);
      state().free += size - to;
    }
    return rc;
  }
  static int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
    State& s = state();
    struct stat st;
    const int64_t size = stat(name, &st) == 0 ? st.st_size : 0;
    int rc = s.base->xDelete(s.base, name, sync_dir);
    if (rc == SQLITE_OK) {
      std::lock_guard<std::mutex> lock(s.mu);
      s.free += size;
    }
    return rc;
  }
};

}  // namespace orvanti::cloud::testing

#endif  // ORVANTI_CLOUD_FULL_DISK_VFS_H_
