// Tokens, digests and password hashes of the web panel.
#include "web/secrets.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "core/random_token.hpp"

namespace ov::web {
namespace {

// Pins the stored form of passwords and tokens, which accounts saved earlier depend on: a change
// of parameters or length shows up here.
TEST(WebSecrets, PasswordsAreArgon2idHashesOf97Characters) {
  auto first = hash_password("correct horse");
  auto second = hash_password("correct horse");
  ASSERT_TRUE(first && second);
  // 31 characters of prefix, 22 of salt, a dollar sign and 43 of hash make 97.
  EXPECT_EQ(first->size(), 97u);
  EXPECT_TRUE(first->starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
  EXPECT_TRUE(std::regex_match(*first, std::regex(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})")));
  EXPECT_NE(*first, *second) << "each hash has a salt of its own";
  EXPECT_TRUE(password_matches(*first, "correct horse"));
  EXPECT_TRUE(password_matches(*second, "correct horse"));
  EXPECT_FALSE(password_matches(*first, "correct horse "));
  EXPECT_FALSE(password_matches(*first, ""));
}

TEST(WebSecrets, StringsThatAreNotHashesMatchNothing) {
  // Tried with an empty password, so a missing or cut-off hash must fail and not count as an
  // account without a password.
  for (std::string_view phc : {"", "plain text", "$argon2id$v=19$m=19456,t=2,p=1$", "$argon2id$\0x"})
    EXPECT_FALSE(password_matches(phc, "")) << phc;
}

TEST(WebSecrets, TheDecoyIsAValidHashOfTheSameParameters) {
  std::string_view decoy = decoy_hash();
  EXPECT_EQ(decoy.size(), 97u);
  EXPECT_TRUE(decoy.starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
  // A real match shows that the decoy parses and is computed in full.
  EXPECT_TRUE(password_matches(decoy, "decoy password that no account has"));
}

TEST(WebSecrets, TokensAre64HexDigitsAndDigestsAreSha256) {
  std::string a = random_token(), b = random_token();
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{64}")));
  EXPECT_NE(a, b);
  // The argument counts bytes, and each gives two digits: 16 bytes make 32.
  EXPECT_TRUE(std::regex_match(random_token(16), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(token_digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace ov::web
