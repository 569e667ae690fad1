#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>

#include "api/json_replies.h"
#include "api/lockout.h"
#include "api/reset_code_mailbox.h"
#include "store/password_reset_store.h"

namespace twk::devbackend {

struct PasswordResetLimits {
  std::int64_t codeLifetimeMs = 15 * 60 * 1000;
  // Wrong codes in a row for one address, and how long it is locked out then.
  LockoutLimits wrongCodes;
};

// Resetting a forgotten password with a one-time code.
//
// POST /auth/user/password-reset-init/ {"email"}: 200 for any well-formed address, known or not
// (the reply never tells whether an account exists); a known one gets a fresh code through the
// mailbox, replacing its earlier one. 400 for a malformed body or address; 429 while locked out.
//
// POST /auth/user/password-reset/ {"token", "email", "password", "passwordAgain"}: 200 once the
// code matched and the new password is stored. 400 for a wrong, used or expired code, a password
// that misses a rule, or a mismatch; 429 while locked out, and for the wrong code that starts
// the lock-out. Codes are random, single-use, expire, and are kept only as a salted SHA-256
// compared in constant time. Session tokens stay valid: signing other devices out is the
// signed-in devices list's job.
class PasswordResetApi {
 public:
  PasswordResetApi(Database& db, std::function<std::int64_t()> clock, ResetCodeMailbox mailbox,
                   PasswordResetLimits limits = {});

  Response requestCode(const Request& req);
  Response resetPassword(const Request& req);

 private:
  Response wrongCode(const Request& req, const std::string& emailKey);

  PasswordResetStore store_;
  Lockout lockout_;
  std::function<std::int64_t()> clock_;
  ResetCodeMailbox mailbox_;
  PasswordResetLimits limits_;
};

}  // namespace twk::devbackend
