#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "account/account_store.h"
#include "api/json_replies.h"
#include "api/lockout.h"
#include "store/backend_store.h"

namespace twk::devbackend {

// The account page's calls:
//   POST   /auth/elevate                     password re-check (text/plain body); header
//                                            "twk-elevation" and {"expiresAt"}; 429 while
//                                            the account is locked out for wrong passwords
//   PATCH  /auth/user/update/nick            {"nickName"}               needs TWK-ELEVATION
//   PATCH  /auth/user/update/email           {"email"}                  needs TWK-ELEVATION
//   PATCH  /auth/user/update/password        {"newPassword", "currentPassword"}, likewise
//   GET    /auth/user/sessions               {"activeSessions": [...]}
//   DELETE /auth/user/sessions/discard?session=<sessionId>             needs TWK-ELEVATION
// Every call needs the session token ("twktoken"). The device list gives the caller's own entry
// its session token as "sessionId" (how the client tells this device), every other entry an
// opaque identifier: the list never carries another device's token.
class AccountApi {
 public:
  using Clock = std::function<std::int64_t()>;
  using Authorize = std::function<std::variant<User, Response>(const Request&)>;

  // `passwordLockout` counts the re-check's wrong passwords with the sign-in's.
  AccountApi(BackendStore& store, AccountStore& accounts, Lockout& passwordLockout, Clock clock,
             Authorize authorize);

  // The reply for an account call; none for any other path.
  std::optional<Response> route(const Request& req, const std::string& path,
                                const std::string& query);
  // The waiting changes that /auth/user adds to the profile.
  void addPendingChanges(std::int64_t userId, nlohmann::json& profile);

 private:
  Response elevate(const Request& req);
  Response updateNickname(const Request& req);
  Response updateEmail(const Request& req);
  Response updatePassword(const Request& req);
  Response listDevices(const Request& req);
  Response discardDevice(const Request& req, const std::string& query);

  // The signed-in user when the request also carries a valid elevation of its session.
  std::variant<User, Response> authorizeElevated(const Request& req);

  BackendStore& store_;
  AccountStore& accounts_;
  Lockout& passwordLockout_;
  Clock clock_;
  Authorize authorize_;
};

// Remembers where a sign-in came from, for the device list.
void recordSignInDevice(AccountStore& accounts, const Request& req, std::string_view token);

}  // namespace twk::devbackend
