#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/backend_store.h"

namespace twk::devbackend {

// How long a password re-check unlocks account changes and device discards.
inline constexpr std::int64_t kElevationLifetimeMs = 5 * 60 * 1000;
// How long an e-mail or password change waits for its confirmation.
inline constexpr std::int64_t kPendingChangeLifetimeMs = 15 * 60 * 1000;

// One signed-in device: one session token of the user.
struct DeviceRecord {
  std::string tokenHash;
  // The device's identifier in the list: never the token itself, so that the list hands no
  // device's credential to another.
  std::string publicId;
  std::string ip;
  std::optional<std::string> userAgent;
  std::int64_t createdAtMs = 0;
};

struct PendingChanges {
  std::optional<std::string> email;
  std::optional<std::int64_t> emailExpiresAtMs;
  std::optional<std::int64_t> passwordExpiresAtMs;  // set while a password change waits
};

enum class EmailChange { Pending, Taken, Unchanged };

// The account page's part of the store: devices, elevations and account changes. Its tables
// sit in the backend store's database; the elevation and device rows go with their session
// token (foreign keys), so a signed-out or discarded token takes its elevation along.
class AccountStore {
 public:
  explicit AccountStore(BackendStore& store);

  // Remembers where a new session token signed in from.
  void recordDevice(std::string_view token, std::string_view ip,
                    std::optional<std::string_view> userAgent);
  // Oldest first.
  std::vector<DeviceRecord> devices(std::int64_t userId);
  // Revokes the device's token; false when it is none of the user's devices.
  bool discardDevice(std::int64_t userId, std::string_view tokenHash);

  // Returns the clear elevation token; only its SHA-256 is kept, bound to the session token.
  std::string issueElevation(std::string_view sessionToken, std::int64_t expiresAtMs);
  // True for an unexpired elevation granted to this very session token.
  bool elevationValid(std::string_view sessionToken, std::string_view elevationToken,
                      std::int64_t nowMs);

  void setNickname(std::int64_t userId, std::string_view nickname);
  EmailChange requestEmailChange(const User& user, std::string_view email, std::int64_t nowMs);
  // The new password waits hashed, like the current one.
  void requestPasswordChange(std::int64_t userId, std::string_view password, std::int64_t nowMs);
  // What still waits for confirmation at `nowMs`.
  PendingChanges pending(std::int64_t userId, std::int64_t nowMs);

 private:
  Database& db_;
};

}  // namespace twk::devbackend
