/*
 * Hands out one-time reset codes and trades a matching one for a new password. Both handlers
 * normalise the address and use its hash as the key for the stored code and the failure count, so
 * the two requests meet on the same record. Both ask the lockout before they touch a code, and a
 * failed match ends in one place that counts it.
 */
#include "api/password_reset_api.h"

#include "twk/common/account_contract.h"
#include "twk/common/text.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "crypto/secrets.h"
#include "store/backend_store.h"

namespace twk::devbackend {
namespace {

using nlohmann::json;

// 32 letters and digits without the look-alikes 0/O and 1/I; 32 divides 256.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::size_t kMaxPasswordLength = 1024;
constexpr std::size_t kMaxEmailLength = 320;

// Issuing and checking must both build the text as salt, colon, code; a change here makes codes
// already stored unmatchable.
std::string codeHash(std::string_view saltHex, std::string_view code) {
  return sha256Hex(std::string(saltHex) + ':' + std::string(code));
}

// Upper case, so that a code typed in lower case still matches.
std::string normalizeCode(std::string_view code) {
  // Surrounding blanks from copying are dropped too: " ab2c " becomes "AB2C". The alphabet holds
  // upper-case letters and digits only, so raising the case loses nothing.
  std::string out(twk::common::trim(code));
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// Bounded as the sign-up bounds addresses.
bool acceptableEmail(std::string_view email) {
  return email.size() <= kMaxEmailLength && plausibleEmail(email);
}

}  // namespace

// The lockout takes a copy of the clock, and only then is the clock moved into its own member.
// Members are initialised in the order the class declares them, so swapping the two declarations
// would leave the lockout with a moved-from clock.
PasswordResetApi::PasswordResetApi(Database& db, std::function<std::int64_t()> clock,
                                   ResetCodeMailbox mailbox, PasswordResetLimits limits)
    : store_(db),
      lockout_(db, "reset-code", "codes", clock, limits.wrongCodes),
      clock_(std::move(clock)),
      mailbox_(std::move(mailbox)),
      limits_(limits) {}

Response PasswordResetApi::requestCode(const Request& req) {
  auto parsed = parseJsonBody(req);
  if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
  const auto rawEmail = textField(std::get<json>(parsed), "email");
  const std::string email = rawEmail ? normalizeEmail(*rawEmail) : std::string();
  if (!acceptableEmail(email)) {
    return errorReply(req, http::status::bad_request, "Please enter a valid email address.");
  }
  const std::string emailKey = addressKey(email);
  // A locked address gets no fresh code either, so asking for a new one is no way round the wait.
  if (auto refusal = lockout_.refusal(req, emailKey)) return std::move(*refusal);
  const auto now = clock_();

  // An unknown address skips this block and falls through to the same reply as a known one.
  if (const auto userId = store_.userIdForEmail(email)) {
    const std::string code = randomCode(kCodeAlphabet, twk::common::kResetCodeLength);
    const std::string salt = randomHex(kSaltBytes);
    // The store gets the salt and hash, while the plain code goes only to the mailbox. With the
    // default lifetime the expiry is now + 900,000 ms, and the mailbox is told 900,000 / 60,000 =
    // 15 minutes; a lifetime that is not a whole number of minutes is rounded down there.
    store_.saveCode(emailKey, {*userId, salt, codeHash(salt, code), now + limits_.codeLifetimeMs});
    mailbox_.deliver(email, emailKey, code, static_cast<int>(limits_.codeLifetimeMs / 60'000));
  }
  return jsonReply(req, http::status::ok,
                   {{"message", "If an account exists for this address, a code is on its way."}});
}

Response PasswordResetApi::resetPassword(const Request& req) {
  auto parsed = parseJsonBody(req);
  if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
  const json& body = std::get<json>(parsed);
  const auto token = textField(body, "token");
  const auto rawEmail = textField(body, "email");
  const auto password = textField(body, "password");
  const auto passwordAgain = textField(body, "passwordAgain");
  if (!token || !rawEmail || !password || !passwordAgain) {
    return errorReply(
        req, http::status::bad_request,
        "\"token\", \"email\", \"password\" and \"passwordAgain\" are required texts");
  }
  const std::string email = normalizeEmail(*rawEmail);
  if (!acceptableEmail(email)) {
    return errorReply(req, http::status::bad_request, "Please enter a valid email address.");
  }
  const std::string emailKey = addressKey(email);
  if (auto refusal = lockout_.refusal(req, emailKey)) return std::move(*refusal);
  const auto now = clock_();

  // The password is checked first: a typing slip there costs no attempt at the code.
  if (*password != *passwordAgain) {
    return errorReply(req, http::status::bad_request, "Passwords do not match");
  }
  // The length limit counts bytes, not characters, and is tested before the rules are run over the
  // text.
  if (password->size() > kMaxPasswordLength || !twk::common::checkPasswordRules(*password).all()) {
    return errorReply(req, http::status::bad_request,
                      "The new password needs at least 8 characters with an upper-case letter, a "
                      "lower-case letter, a digit and a special character.");
  }

  const auto stored = store_.code(emailKey);
  // A code is already expired at the exact millisecond of its expiry. This path deletes it and
  // returns without counting a wrong attempt.
  if (stored && now >= stored->expiresAtMs) {
    store_.deleteCode(emailKey);
    return errorReply(req, http::status::bad_request,
                      "This code has expired. Please request a new one.");
  }
  // Without a stored code the same work is done, so the answer's timing tells nothing.
  const std::string salt = stored ? stored->saltHex : std::string(2 * kSaltBytes, '0');
  // The filler has the 64 characters of a SHA-256 in hex, so the comparison runs over equal
  // lengths in both cases.
  const std::string expected = stored ? stored->hashHex : std::string(64, '0');
  const bool matches = equalInConstantTime(codeHash(salt, normalizeCode(*token)), expected);
  // The missing code is tested in its own right, so the filler values can never let a reset
  // through. An address without a code is counted like a wrong code and can be locked out the same
  // way.
  if (!stored || !matches) return wrongCode(req, emailKey);

  // The password is stored before the code is deleted: if storing throws, the code has not been
  // used up.
  store_.setPassword(stored->userId, *password);
  store_.deleteCode(emailKey);
  lockout_.succeeded(emailKey);
  return jsonReply(req, http::status::ok, {{"message", "Your password has been updated."}});
}

// Counts the attempt and picks the reply. With the default limits the first four wrong codes in a
// row get the 400 and the fifth gets the 429.
Response PasswordResetApi::wrongCode(const Request& req, const std::string& emailKey) {
  if (auto locked = lockout_.failed(req, emailKey)) {
    // Locked: the outstanding code goes too, so guessing cannot resume after the wait.
    store_.deleteCode(emailKey);
    return std::move(*locked);
  }
  return errorReply(req, http::status::bad_request,
                    "This code is not correct. Please check it or request a new one.");
}

}  // namespace twk::devbackend
