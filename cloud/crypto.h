// Password hashing, token hashing and random identifiers (OpenSSL libcrypto).
#ifndef ORVANTI_CLOUD_CRYPTO_H_
#define ORVANTI_CLOUD_CRYPTO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cloud/backend.h"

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

// Standard scrypt (RFC 7914), 32-byte key, 16-byte random salt, stored as
//   $scrypt$ln=<log2 N>,r=<r>,p=<p>$<salt base64>$<key base64>
// Empty string if OpenSSL fails (e.g. parameters beyond its memory limit).
std::string HashPassword(std::string_view password, const ScryptParams& params, const RandomBytes& rng);
// Recomputes with the parameters named in `stored`; constant-time compare.
bool VerifyPassword(std::string_view password, std::string_view stored);

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_CRYPTO_H_
