// The reply shape every call of the page gets back, from the host's own calls
// and from the embedded backend alike:
//   {"id": <the request's id, or null when it could not be read>,
//    "ok": true, "value": ...}   or   {"id": ..., "ok": false,
//    "error": {"code": ..., "message": ...}}
// (docs/bridge-protocol.md). Header only, on nlohmann::json.
#ifndef ORVANTI_COMMON_REPLY_H_
#define ORVANTI_COMMON_REPLY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/status.h"

namespace orvanti::common {

// {"code": ..., "message": ...} of a failed Status.
inline nlohmann::json ErrorObject(const Status& st) {
  return nlohmann::json{{"code", st.code}, {"message", st.message}};
}

inline nlohmann::json ValueReply(std::optional<int64_t> id, nlohmann::json value) {
  nlohmann::json reply = nlohmann::json::object();
  reply["id"] = id ? nlohmann::json(*id) : nlohmann::json(nullptr);
  reply["ok"] = true;
  reply["value"] = std::move(value);
  return reply;
}

inline nlohmann::json ErrorReply(std::optional<int64_t> id, const Status& st) {
  nlohmann::json reply = nlohmann::json::object();
  reply["id"] = id ? nlohmann::json(*id) : nlohmann::json(nullptr);
  reply["ok"] = false;
  reply["error"] = ErrorObject(st);
  return reply;
}

inline nlohmann::json ErrorReply(std::optional<int64_t> id, std::string_view code, std::string_view message) {
  return ErrorReply(id, Status{std::string(code), std::string(message)});
}

}  // namespace orvanti::common

#endif  // ORVANTI_COMMON_REPLY_H_
