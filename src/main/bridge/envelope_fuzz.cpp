// libFuzzer target: any bytes through the envelope parser and back out as
// reply text. The parser must never crash, hang or throw, and whatever it
// accepts must serialise.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = orvanti::bridge::ParseEnvelope(text);
  if (auto* env = std::get_if<orvanti::bridge::Envelope>(&parsed)) {
    if (env->method.empty() || !env->args.is_object()) __builtin_trap();
    if (!env->token.is_null() && !env->token.is_string()) __builtin_trap();
    (void)orvanti::bridge::ToText(orvanti::bridge::ValueReply(env->id, env->args));
  } else {
    const auto& err = std::get<orvanti::bridge::EnvelopeError>(parsed);
    (void)orvanti::bridge::ToText(orvanti::bridge::ErrorReply(err.id, err.code, err.message));
  }
  (void)orvanti::bridge::SenderAllowed(true, text);
  return 0;
}
