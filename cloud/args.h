// Reading the arguments of one request (an object, as the envelope parser
// left it). Every failure is invalid-argument with a message that starts
// with the method's name; it is kept in `err` for the caller to answer.
// Header only; throws nothing of its own.
#ifndef ORVANTI_CLOUD_ARGS_H_
#define ORVANTI_CLOUD_ARGS_H_

#include <cstdint>
#include <string>

#include "cloud/errors.h"
#include "cloud/value.h"

namespace orvanti::cloud {

struct Args {
  const Json& j;
  const std::string& method;
  Status err;

  const Json* Get(const char* name) const {
    auto it = j.find(name);
    return it == j.end() ? nullptr : &*it;
  }
  bool Str(const char* name, std::string* out) {
    const Json* v = Get(name);
    if (!v || !v->is_string()) return Fail(std::string(name) + " must be a string");
    *out = v->get<std::string>();
    return true;
  }
  bool Int(const char* name, int64_t* out) {
    const Json* v = Get(name);
    if (!v || !v->is_number_integer()) return Fail(std::string(name) + " must be an integer");
    *out = v->get<int64_t>();
    return true;
  }
  bool Bool(const char* name, bool* out, bool fallback) {
    const Json* v = Get(name);
    if (!v || v->is_null()) {
      *out = fallback;
      return true;
    }
    if (!v->is_boolean()) return Fail(std::string(name) + " must be a boolean");
    *out = v->get<bool>();
    return true;
  }
  bool Fail(const std::string& msg) {
    err = Invalid(method + ": " + msg);
    return false;
  }
};

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_ARGS_H_
