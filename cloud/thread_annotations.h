// Clang's thread-safety annotations and the one lock type of the backend.
//
// The backend has one mutex (Database::mu). What it guards is marked
// GUARDED_BY, and every function that must run with it held says REQUIRES;
// functions that take it themselves say EXCLUDES. Clang checks all of it
// with -Wthread-safety (the fuzz preset's build, which uses clang, compiles
// the backend with it as an error); other compilers ignore the annotations.
#ifndef ORVANTI_CLOUD_THREAD_ANNOTATIONS_H_
#define ORVANTI_CLOUD_THREAD_ANNOTATIONS_H_

#include <mutex>

#if defined(__clang__)
#define ORVANTI_TSA(x) __attribute__((x))
#else
#define ORVANTI_TSA(x)
#endif

#define CAPABILITY(x) ORVANTI_TSA(capability(x))
#define SCOPED_CAPABILITY ORVANTI_TSA(scoped_lockable)
#define GUARDED_BY(x) ORVANTI_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) ORVANTI_TSA(pt_guarded_by(x))
#define REQUIRES(...) ORVANTI_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) ORVANTI_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) ORVANTI_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ORVANTI_TSA(release_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) ORVANTI_TSA(assert_capability(x))
#define NO_THREAD_SAFETY_ANALYSIS ORVANTI_TSA(no_thread_safety_analysis)

namespace orvanti::cloud {

// std::mutex as a capability Clang can follow. Non-copyable.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { m_.lock(); }
  void unlock() RELEASE() { m_.unlock(); }

 private:
  std::mutex m_;
};

// Holds a Mutex for its scope. Non-copyable.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& m) ACQUIRE(m) : m_(m) { m_.lock(); }
  ~MutexLock() RELEASE() { m_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_;
};

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_THREAD_ANNOTATIONS_H_
