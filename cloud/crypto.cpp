/*
 * Turns passwords into self-describing scrypt strings and checks them again, and makes random
 * identifiers, tokens and SHA-256 digests. Hashing and verifying share one helper that checks the
 * cost limits before deriving a key, so neither can exceed them. Randomness comes in through a
 * caller-supplied function, and no state is kept between calls.
 */
#include "cloud/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cloud/value.h"

namespace orvanti::cloud {
namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;

bool Scrypt(std::string_view password, std::string_view salt, int log2_n, int r, int p, uint8_t* key,
            size_t key_len) {
  // Must come before the shift below, which is undefined for a negative or too large log2_n.
  if (!ScryptParamsAccepted({log2_n, r, p})) return false;
  return EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                        salt.size(), uint64_t{1} << log2_n, static_cast<uint64_t>(r), static_cast<uint64_t>(p),
                        kScryptMaxMemory, key, key_len) == 1;
}

}  // namespace

bool ScryptParamsAccepted(const ScryptParams& params) {
  // Range checks come first so that the shift and the 64-bit products below can neither be
  // undefined nor overflow.
  if (params.log2_n < 1 || params.log2_n > kScryptMaxLog2N || params.r < 1 || params.r > kScryptMaxR ||
      params.p < 1 || params.p > kScryptMaxP)
    return false;
  // OpenSSL's own accounting: the V array (128 * r * (N + 2) bytes) and B
  // (128 * r * p bytes) must fit in the memory limit.
  const uint64_t n = uint64_t{1} << params.log2_n;
  const uint64_t r = static_cast<uint64_t>(params.r), p = static_cast<uint64_t>(params.p);
  // With ln=20, r=8, p=1 this is 1073743872 + 1024 bytes, within the limit of 1073807360. With
  // r=16 the first term alone passes 2 GiB and is refused, although each value is in its own
  // range.
  return 128 * r * (n + 2) + 128 * r * p <= kScryptMaxMemory;
}

void SystemRandomBytes(uint8_t* out, size_t len) {
  if (RAND_bytes(out, static_cast<int>(len)) != 1) {
    fprintf(stderr, "orvanti-cloud: the system random generator failed\n");
    // The function returns nothing, so a caller could not tell that its buffer was left unfilled.
    abort();
  }
}

std::string RandomAlnum(const RandomBytes& rng, size_t n) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(n);
  uint8_t buf[64];
  while (out.size() < n) {
    rng(buf, sizeof buf);
    for (uint8_t b : buf) {
      // The bytes 248 to 255 would map to A-H again, giving those letters five byte values each
      // against four for the others.
      if (b >= 248) continue;  // 248 = 4 * 62: reject to keep the draw uniform
      out += kAlphabet[b % 62];
      if (out.size() == n) break;
    }
  }
  return out;
}

std::string RandomToken(const RandomBytes& rng, size_t n) {
  std::string raw(n, '\0');
  rng(reinterpret_cast<uint8_t*>(raw.data()), n);
  // 32 bytes encode to 44 characters ending in one '=', which leaves a 43-character token.
  std::string b = EncodeBase64(raw);
  while (!b.empty() && b.back() == '=') b.pop_back();
  for (char& c : b) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return b;
}

std::string Sha256(std::string_view data) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  // The length is passed explicitly because a digest may contain zero bytes.
  return std::string(reinterpret_cast<char*>(d), sizeof d);
}

std::string HashPassword(std::string_view password, const ScryptParams& params, const RandomBytes& rng) {
  std::string salt(kSaltBytes, '\0');
  rng(reinterpret_cast<uint8_t*>(salt.data()), salt.size());
  uint8_t key[kKeyBytes];
  if (!Scrypt(password, salt, params.log2_n, params.r, params.p, key, sizeof key)) return {};
  // VerifyPassword parses this exact layout, so the two must change together.
  return "$scrypt$ln=" + std::to_string(params.log2_n) + ",r=" + std::to_string(params.r) +
         ",p=" + std::to_string(params.p) + "$" + EncodeBase64(salt) + "$" +
         EncodeBase64(std::string_view(reinterpret_cast<char*>(key), sizeof key));
}

PasswordCheck VerifyPassword(std::string_view password, std::string_view stored) {
  int ln = 0, r = 0, p = 0;
  char salt_b64[128], key_b64[256];
  // sscanf needs a terminated string, which a string_view does not promise.
  std::string s(stored);
  // The widths leave room for the terminator in each buffer. An empty salt or key field stops the
  // scan short of five.
  if (sscanf(s.c_str(), "$scrypt$ln=%d,r=%d,p=%d$%127[^$]$%255s", &ln, &r, &p, salt_b64, key_b64) != 5)
    return PasswordCheck::kUnusable;
  std::string salt, want;
  // The decoded key's length sets how many bytes are derived below. An empty key would compare
  // zero bytes and so match every password.
  if (!DecodeBase64(salt_b64, &salt) || !DecodeBase64(key_b64, &want) || want.empty() || want.size() > 64)
    return PasswordCheck::kUnusable;
  // The stored form names its own cost; only costs this build could have
  // written (or a later raise within the limits) are paid.
  if (!ScryptParamsAccepted({ln, r, p})) return PasswordCheck::kUnusable;
  std::vector<uint8_t> got(want.size());
  if (!Scrypt(password, salt, ln, r, p, got.data(), got.size())) return PasswordCheck::kUnusable;
  return CRYPTO_memcmp(got.data(), want.data(), want.size()) == 0 ? PasswordCheck::kMatch
                                                                   : PasswordCheck::kMismatch;
}

}  // namespace orvanti::cloud
