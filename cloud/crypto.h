// Password hashing, token hashing and random identifiers (OpenSSL libcrypto).
#ifndef ORVANTI_CLOUD_CRYPTO_H_
#define ORVANTI_CLOUD_CRYPTO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cloud/options.h"

namespace orvanti::cloud {

using RandomBytes = std::function<void(uint8_t*, size_t)>;

// OpenSSL's CSPRNG; aborts if it cannot deliver.
void SystemRandomBytes(uint8_t* out, size_t len);

// `n` characters drawn uniformly from A-Z, a-z, 0-9.
std::string RandomAlnum(const RandomBytes& rng, size_t n);
// `n` random bytes as unpadded base64url text.
std::string RandomToken(const RandomBytes& rng, size_t n);

// Raw SHA-256 digest.
std::string Sha256(std::string_view data);

// Limits on scrypt parameters, for new hashes and for stored ones alike: a
// stored hash names its own cost, so without them a damaged or planted row
// could make one password check take gigabytes. They leave room for raising
// the defaults (ln=15, r=8, p=1) a few steps.
constexpr int kScryptMaxLog2N = 20;
constexpr int kScryptMaxR = 16;
constexpr int kScryptMaxP = 4;
// Bytes as OpenSSL counts them: 1 GiB for the V array plus room for B.
constexpr uint64_t kScryptMaxMemory = (uint64_t{1} << 30) + (uint64_t{1} << 16);

// True when `params` are within the limits above (memory included).
bool ScryptParamsAccepted(const ScryptParams& params);

// Standard scrypt (RFC 7914), 32-byte key, 16-byte random salt, stored as
//   $scrypt$ln=<log2 N>,r=<r>,p=<p>$<salt base64>$<key base64>
// Empty string if the parameters are beyond the limits or OpenSSL fails.
std::string HashPassword(std::string_view password, const ScryptParams& params, const RandomBytes& rng);

enum class PasswordCheck {
  kMatch,
  kMismatch,
  kUnusable,  // the stored form is malformed or names parameters beyond the limits
};
// Recomputes with the parameters named in `stored`; constant-time compare.
PasswordCheck VerifyPassword(std::string_view password, std::string_view stored);

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_CRYPTO_H_
