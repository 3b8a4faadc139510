// Owns one GObject reference: adopts the one it is given and drops it when
// reset or destroyed. Main thread, as every GTK and WebKit object here.
// Non-copyable.

#ifndef ORVANTI_MAIN_SHELL_GTK_GREF_H_
#define ORVANTI_MAIN_SHELL_GTK_GREF_H_

#include <glib-object.h>

namespace orvanti::shell {

template <typename T>
class GRef {
 public:
  GRef() = default;
  explicit GRef(T* p) : p_(p) {}  // adopts
  ~GRef() { reset(); }
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  void reset(T* p = nullptr) {
    if (p_ != nullptr) g_object_unref(p_);
    p_ = p;
  }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace orvanti::shell

#endif  // ORVANTI_MAIN_SHELL_GTK_GREF_H_
