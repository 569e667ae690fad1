/*
 * Makes random tokens, codes and UUIDs, and hashes tokens and passwords with OpenSSL. Binary
 * values leave as lower-case hex, and verifyPassword decodes that hex again before it repeats the
 * PBKDF2 run. Failures inside OpenSSL throw, whereas stored values that don't decode just make the
 * check fail.
 */
#include "crypto/secrets.h"

#include "twk/common/uuid.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace twk::devbackend {
namespace {

constexpr std::size_t kHashBytes = 32;

std::string toHex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High nibble first: the byte 0x3f becomes '3', then 'f'.
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0f]);
  }
  return out;
}

// An odd length or a character outside 0-9, a-f, A-F gives nullopt; empty text gives an empty
// vector.
std::optional<std::vector<unsigned char>> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<unsigned char> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = nibble(hex[2 * i]);
    const int lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "4f" gives 4 << 4 | 15 = 79.
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return out;
}

std::vector<unsigned char> randomBytes(std::size_t size) {
  std::vector<unsigned char> out(size);
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    throw std::runtime_error("RAND_bytes failed");
  }
  return out;
}

std::vector<unsigned char> pbkdf2(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations) {
  std::vector<unsigned char> out(kHashBytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()), out.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return out;
}

}  // namespace

std::string randomHex(std::size_t bytes) {
  const auto data = randomBytes(bytes);
  return toHex(data.data(), data.size());
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return toHex(digest, size);
}

std::string randomUuid() { return twk::common::Uuid::random().toLowerString(); }

PasswordHash hashPassword(std::string_view password, int iterations) {
  const auto salt = randomBytes(kSaltBytes);
  const auto hash = pbkdf2(password, salt, iterations);
  // The cost travels with the hash, so verifyPassword can repeat the same run after the default
  // changes.
  return PasswordHash{toHex(salt.data(), salt.size()), toHex(hash.data(), hash.size()), iterations};
}

std::string randomCode(std::string_view alphabet, std::size_t length) {
  if (alphabet.empty() || 256 % alphabet.size() != 0) {
    throw std::invalid_argument("randomCode: the alphabet's size must divide 256");
  }
  // A size that divides 256 maps every byte value onto the alphabet equally often.
  const auto bytes = randomBytes(length);
  std::string out;
  out.reserve(length);
  // With 32 characters, byte 200 picks index 200 % 32 = 8, and 256 / 32 = 8 byte values lead to
  // each index.
  for (const unsigned char b : bytes) out.push_back(alphabet[b % alphabet.size()]);
  return out;
}

bool equalInConstantTime(std::string_view a, std::string_view b) {
  // The sizes must match first, because CRYPTO_memcmp reads a.size() bytes from both sides; texts
  // of different length return at once.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool verifyPassword(std::string_view password, const PasswordHash& stored) {
  const auto salt = fromHex(stored.saltHex);
  const auto expected = fromHex(stored.hashHex);
  // Must come before the comparison below, which reads kHashBytes from expected and would run past
  // the end of a shorter hash.
  if (!salt || !expected || expected->size() != kHashBytes || stored.iterations < 1) return false;
  const auto actual = pbkdf2(password, *salt, stored.iterations);
  return CRYPTO_memcmp(actual.data(), expected->data(), kHashBytes) == 0;
}

}  // namespace twk::devbackend
