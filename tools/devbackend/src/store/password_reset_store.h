#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/sqlite.h"

namespace twk::devbackend {

// The password-reset records: at most one outstanding code per address (only its salted hash),
// keyed by the address's key (`addressKey`). Shares the backend's connection and its single
// owner thread.
class PasswordResetStore {
 public:
  struct StoredCode {
    std::int64_t userId = 0;
    std::string saltHex;
    std::string hashHex;
    std::int64_t expiresAtMs = 0;
  };
  explicit PasswordResetStore(Database& db);

  // The user of a (normalised) address, if there is one.
  std::optional<std::int64_t> userIdForEmail(std::string_view normalizedEmail);

  // Replaces the address's earlier code, if any.
  void saveCode(std::string_view emailKey, const StoredCode& code);
  std::optional<StoredCode> code(std::string_view emailKey);
  void deleteCode(std::string_view emailKey);

  // Stores the new PBKDF2 hash of the user's password.
  void setPassword(std::int64_t userId, std::string_view password);

 private:
  Database& db_;
};

}  // namespace twk::devbackend
