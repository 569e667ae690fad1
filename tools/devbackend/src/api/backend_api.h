#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "account/account_api.h"
#include "account/account_store.h"
#include "api/json_replies.h"
#include "api/lockout.h"
#include "api/password_reset_api.h"
#include "store/backend_store.h"

namespace twk::devbackend {

// Milliseconds since the epoch; a seam so tests can let sessions run out.
using Clock = std::function<std::int64_t()>;
std::int64_t systemClockMs();

// The backend API and the session service behind one router. Runs on the single thread that
// owns the store.
class BackendApi {
 public:
  // `log`, when given, gets one line per request: method, path and status (never headers or
  // bodies, which carry tokens and passwords). Password-reset codes are delivered on it too, and
  // into files under `resetCodeDir` (see ResetCodeMailbox).
  BackendApi(BackendStore& store, Clock clock = systemClockMs, std::ostream* log = nullptr,
             std::filesystem::path resetCodeDir = {});

  Response handle(const Request& req);

 private:
  Response route(const Request& req);

  Response login(const Request& req);
  Response signup(const Request& req);
  Response confirmEmail(const Request& req, const std::string& query);
  Response currentUser(const Request& req);
  Response logout(const Request& req);

  Response startSession(const Request& req);
  Response sessionStatus(const Request& req);
  Response stopSession(const Request& req);
  Response lastUnrated(const Request& req);
  Response rateSession(const Request& req, const std::string& sessionId, const std::string& rating);

  Response listTemplates(const Request& req, const std::string& query);
  Response createTemplate(const Request& req);
  Response getTemplate(const Request& req, const std::string& id);
  Response patchTemplate(const Request& req, const std::string& id);
  Response deleteTemplate(const Request& req, const std::string& id);
  Response motivation(const Request& req, const std::string& id);

  // The signed-in user of the `twktoken` header, or the 401 reply to send instead.
  std::variant<User, Response> authorize(const Request& req);

  BackendStore& store_;
  Clock clock_;
  std::ostream* log_;
  PasswordResetApi passwordResets_;
  // Wrong passwords per account, at sign-in and at the account page's re-check alike.
  Lockout passwordLockout_;
  AccountStore accounts_;
  AccountApi accountApi_;
  // Registration confirmation links not yet followed: token -> address. Kept in memory only, as
  // sign-in never waits for them.
  std::map<std::string, std::string> confirmations_;
};

}  // namespace twk::devbackend
