/*
 * Pins the ceiling on scrypt cost from two sides: the check on a parameter triple alone, and
 * hashing and verifying with that cost. A real hash is made once at a low cost, then its cost text
 * is swapped while salt and digest stay, so a changed verdict can only come from the cost. Wrong
 * passwords and unusable stored values must give different answers.
 */
#include "cloud/crypto.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace orvanti::cloud {
namespace {

TEST(ScryptLimits, AcceptTheDefaultsAndRaisesButNotCostsBeyondTheLimits) {
  struct Case {
    ScryptParams params;
    bool accepted;
  };
  // Memory is 128 * 2^ln * r bytes, so {20, 8, 1} needs 1 GiB and {20, 16, 1} twice that. r and p
  // also have bounds of their own: {15, 17, 1} needs only 68 MiB and is still refused.
  const Case cases[] = {
      {{15, 8, 1}, true},   // the defaults
      {{4, 8, 1}, true},    // the tests' cost
      {{20, 8, 1}, true},   // 32 times the default memory: 1 GiB
      {{19, 16, 4}, true},  // 1 GiB again, with more lanes
      {{20, 16, 1}, false}, // 2 GiB
      {{21, 8, 1}, false},
      {{22, 32, 16}, false},
      {{15, 17, 1}, false},
      {{15, 8, 5}, false},
      {{0, 8, 1}, false},
      {{15, 0, 1}, false},
      {{15, 8, 0}, false},
      {{-1, 8, 1}, false},
      {{63, 8, 1}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScryptParamsAccepted(c.params), c.accepted)
        << "ln=" << c.params.log2_n << " r=" << c.params.r << " p=" << c.params.p;
}

TEST(ScryptLimits, AStoredHashNamingACostBeyondTheLimitsIsUnusableNotComputed) {
  const RandomBytes rng = SystemRandomBytes;
  const std::string stored = HashPassword("a password", {4, 8, 1}, rng);
  ASSERT_FALSE(stored.empty());
  ASSERT_TRUE(std::regex_search(stored, std::regex(R"(^\$scrypt\$ln=4,r=8,p=1\$)"))) << stored;
  // Starts at the "$" after the cost, so a case's parameters can be put in front of it unchanged.
  const std::string tail = stored.substr(std::string("$scrypt$ln=4,r=8,p=1").size());
  EXPECT_EQ(VerifyPassword("a password", stored), PasswordCheck::kMatch);
  EXPECT_EQ(VerifyPassword("another one", stored), PasswordCheck::kMismatch);

  struct Case {
    std::string params;
    PasswordCheck want;
  };
  // A mismatch shows that the hash was computed; unusable shows that the stored text was turned
  // down.
  const Case cases[] = {
      {"ln=5,r=8,p=1", PasswordCheck::kMismatch},  // within the limits: computed, and wrong
      {"ln=22,r=8,p=1", PasswordCheck::kUnusable},
      {"ln=4,r=32,p=1", PasswordCheck::kUnusable},
      {"ln=4,r=8,p=16", PasswordCheck::kUnusable},
      {"ln=20,r=16,p=1", PasswordCheck::kUnusable},
      {"ln=22,r=32,p=16", PasswordCheck::kUnusable},  // the old ceiling: ~256 GiB allowed
      {"ln=0,r=8,p=1", PasswordCheck::kUnusable},
      {"ln=-4,r=8,p=1", PasswordCheck::kUnusable},
      {"ln=4,r=8", PasswordCheck::kUnusable},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VerifyPassword("a password", "$scrypt$" + c.params + tail), c.want) << c.params;
  EXPECT_EQ(VerifyPassword("a password", ""), PasswordCheck::kUnusable);
  EXPECT_EQ(VerifyPassword("a password", "a password"), PasswordCheck::kUnusable);
  // An empty string is how HashPassword reports a refused cost, hence the check on `stored` above.
  EXPECT_TRUE(HashPassword("a password", {21, 8, 1}, rng).empty()) << "new hashes keep to the limits too";
}

}  // namespace
}  // namespace orvanti::cloud
