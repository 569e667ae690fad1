#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace twk::devbackend {

// PBKDF2-HMAC-SHA256 cost for new passwords; stored per row so it can rise later.
inline constexpr int kPasswordIterations = 120000;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kTokenBytes = 32;

struct PasswordHash {
  std::string saltHex;
  std::string hashHex;
  int iterations = kPasswordIterations;
};

// Random bytes from OpenSSL's CSPRNG, hex encoded (2 characters per byte).
std::string randomHex(std::size_t bytes);

std::string sha256Hex(std::string_view data);

// A random UUID (version 4) in its lower-case text form.
std::string randomUuid();

PasswordHash hashPassword(std::string_view password, int iterations = kPasswordIterations);

// `length` characters drawn uniformly from `alphabet`, whose size must divide 256.
std::string randomCode(std::string_view alphabet, std::size_t length);

// Equal texts, compared without an early exit (CRYPTO_memcmp).
bool equalInConstantTime(std::string_view a, std::string_view b);

// Recomputes the hash with the stored salt and cost and compares in constant time.
bool verifyPassword(std::string_view password, const PasswordHash& stored);

}  // namespace twk::devbackend
