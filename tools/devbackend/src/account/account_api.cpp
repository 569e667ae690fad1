/*
 * Answers the calls of the account page: a password check that yields a short-lived elevation,
 * changes of nickname, email and password, and the list of signed-in devices. route picks the
 * handler by path and method. Each handler first settles who is calling, through authorize_ or
 * authorizeElevated, and returns the refusal unchanged if there is one. Only then does it read the
 * input and call the account store. A client therefore calls elevate first and sends the token it
 * gets with each later change.
 */
#include "account/account_api.h"

#include <openssl/crypto.h>

#include "api/request_reading.h"
#include "crypto/secrets.h"

namespace twk::devbackend {
namespace {

using nlohmann::json;

// Field names compare without case in HTTP, so the spelling matters only for what is written into
// a reply.
constexpr const char* kTokenHeader = "twktoken";
constexpr const char* kElevationHeader = "TWK-ELEVATION";
constexpr const char* kReplyElevationHeader = "twk-elevation";
// Every device of this backend signs in over loopback: it listens nowhere else.
constexpr const char* kLoopbackAddress = "127.0.0.1";
constexpr std::size_t kMaxPasswordLength = 1024;
// The refusal in updatePassword spells this number out, so the two must be changed together. The
// lengths here are compared with std::string sizes and so count bytes: "ü" in UTF-8 takes two.
constexpr std::size_t kMinPasswordLength = 8;
constexpr std::size_t kMaxEmailLength = 320;
constexpr std::size_t kMaxNicknameLength = 100;

// CRYPTO_memcmp takes the same time wherever the first difference lies. It reads a.size() bytes
// from both sides, so the sizes must be found equal first.
bool sameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A missing field and an empty one both give an empty text, so callers cannot tell them apart.
std::string headerValue(const Request& req, const char* name) {
  const auto it = req.find(name);  // field names compare without case
  return it == req.end() ? std::string() : std::string(view(it->value()));
}

Response bad(const Request& req, const std::string& message) {
  return errorReply(req, http::status::bad_request, message);
}

Response methodNotAllowed(const Request& req, const char* allow) {
  Response res = errorReply(req, http::status::method_not_allowed,
                            std::string("Method not allowed; use ") + allow);
  // HTTP wants a 405 reply to name the methods that the resource does accept.
  res.set(http::field::allow, allow);
  return res;
}

}  // namespace

void recordSignInDevice(AccountStore& accounts, const Request& req, std::string_view token) {
  const auto agent = req.find(http::field::user_agent);
  // Stays without a value when the request has no User-Agent, which differs from an empty one.
  // Otherwise it is a view into the request, valid only as long as req is.
  std::optional<std::string_view> userAgent;
  if (agent != req.end()) userAgent = view(agent->value());
  accounts.recordDevice(token, kLoopbackAddress, userAgent);
}

// The stores and the lockout are kept by reference and must outlive this object; the clock and the
// authorize function are moved in and owned.
AccountApi::AccountApi(BackendStore& store, AccountStore& accounts, Lockout& passwordLockout,
                       Clock clock, Authorize authorize)
    : store_(store),
      accounts_(accounts),
      passwordLockout_(passwordLockout),
      clock_(std::move(clock)),
      authorize_(std::move(authorize)) {}

// Paths are compared whole. A known path with the wrong method is answered here with 405, while an
// unknown path gives nullopt, so the caller can tell "refused" from "not an account call".
std::optional<Response> AccountApi::route(const Request& req, const std::string& path,
                                          const std::string& query) {
  const auto method = req.method();
  const bool patch = method == http::verb::patch;
  if (path == "/auth/elevate") {
    return method == http::verb::post ? elevate(req) : methodNotAllowed(req, "POST");
  }
  if (path == "/auth/user/update/nick") {
    return patch ? updateNickname(req) : methodNotAllowed(req, "PATCH");
  }
  if (path == "/auth/user/update/email") {
    return patch ? updateEmail(req) : methodNotAllowed(req, "PATCH");
  }
  if (path == "/auth/user/update/password") {
    return patch ? updatePassword(req) : methodNotAllowed(req, "PATCH");
  }
  if (path == "/auth/user/sessions") {
    return method == http::verb::get ? listDevices(req) : methodNotAllowed(req, "GET");
  }
  if (path == "/auth/user/sessions/discard") {
    return method == http::verb::delete_ ? discardDevice(req, query)
                                         : methodNotAllowed(req, "DELETE");
  }
  return std::nullopt;
}

// Adds keys only for changes that are waiting; with none, the profile is left as it was. The clock
// is passed along so that the store can judge the waiting changes by the present time.
void AccountApi::addPendingChanges(std::int64_t userId, json& profile) {
  const PendingChanges pending = accounts_.pending(userId, clock_());
  // Whole seconds since the epoch, as the profile carries them.
  if (pending.email) {
    profile["pendingEmail"] = *pending.email;
    // Relies on the store setting the expiry whenever it sets the email. The division drops the
    // milliseconds: 1700000000999 becomes 1700000000.
    profile["pendingEmailExpiryUtc"] = *pending.emailExpiresAtMs / 1000;
  }
  if (pending.passwordExpiresAtMs) {
    profile["pendingPwChange"] = true;
    profile["pendingPwExpiryUtc"] = *pending.passwordExpiresAtMs / 1000;
  }
}

// Checks the session first and the elevation second, so a caller who is not signed in gets the
// refusal of authorize_, and one who is signed in but not elevated gets 403. The elevation is
// looked up together with the session token it was issued for.
std::variant<User, Response> AccountApi::authorizeElevated(const Request& req) {
  auto auth = authorize_(req);
  if (std::holds_alternative<Response>(auth)) return auth;
  if (!accounts_.elevationValid(headerValue(req, kTokenHeader), headerValue(req, kElevationHeader),
                                clock_())) {
    return errorReply(req, http::status::forbidden,
                      "Please confirm your password again to change this");
  }
  return auth;
}

Response AccountApi::elevate(const Request& req) {
  auto auth = authorize_(req);
  // From here on auth holds a User, so the std::get below cannot throw. The other handlers use the
  // same pattern.
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const User& user = std::get<User>(auth);
  // The body is the password as plain text, exactly as typed.
  const std::string& password = req.body();
  // The same key has to go to refusal, failed and succeeded, or failures would be counted under
  // one name and cleared under another.
  const std::string account = addressKey(user.email);
  // Asked before the password is looked at, so during a lockout even the right password is
  // refused.
  if (auto refusal = passwordLockout_.refusal(req, account)) return std::move(*refusal);
  // The order spares the store: an empty or overlong password is refused without calling
  // authenticate, yet still counts as a failed attempt.
  if (password.empty() || password.size() > kMaxPasswordLength ||
      !store_.authenticate(user.email, password)) {
    // The attempt that brings on the lockout is answered with the lockout's own reply; earlier
    // ones get the plain 401.
    if (auto locked = passwordLockout_.failed(req, account)) return std::move(*locked);
    return errorReply(req, http::status::unauthorized, "Incorrect password");
  }
  passwordLockout_.succeeded(account);
  // Computed once, so the time stored with the elevation and the time told to the client are the
  // same.
  const std::int64_t expiresAt = clock_() + kElevationLifetimeMs;
  const std::string token = accounts_.issueElevation(headerValue(req, kTokenHeader), expiresAt);
  Response res = jsonReply(req, http::status::ok, {{"expiresAt", isoTime(expiresAt)}});
  // The token goes out in a header, and the body carries only the expiry.
  res.set(kReplyElevationHeader, token);
  return res;
}

Response AccountApi::updateNickname(const Request& req) {
  auto auth = authorizeElevated(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  auto parsed = parseJsonBody(req);
  if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
  const auto nickname = textField(std::get<json>(parsed), "nickName");
  // A missing nickname becomes an empty text and meets the same refusal as one made of blanks.
  // Trimming before the length test means that surrounding blanks do not count towards the limit.
  const std::string trimmed = nickname ? trim(*nickname) : std::string();
  if (trimmed.empty()) return bad(req, "\"nickName\" must be a text that is not empty");
  if (trimmed.size() > kMaxNicknameLength) return bad(req, "The nickname is too long");
  accounts_.setNickname(std::get<User>(auth).id, trimmed);
  // Sends back the trimmed name, which may differ from what the client sent.
  return jsonReply(req, http::status::ok, {{"message", "Nickname updated"}, {"userName", trimmed}});
}

Response AccountApi::updateEmail(const Request& req) {
  auto auth = authorizeElevated(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  auto parsed = parseJsonBody(req);
  if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
  const auto email = textField(std::get<json>(parsed), "email");
  const std::string trimmed = email ? trim(*email) : std::string();
  if (!plausibleEmail(trimmed) || trimmed.size() > kMaxEmailLength) {
    return bad(req, "Please enter a valid email address.");
  }
  // Only Pending leaves the switch and reaches the success reply below. A new outcome in
  // EmailChange needs its own case here, or it would be answered as a success too.
  switch (accounts_.requestEmailChange(std::get<User>(auth), trimmed, clock_())) {
    case EmailChange::Unchanged:
      return bad(req, "This is already your email address.");
    case EmailChange::Taken:
      return errorReply(req, http::status::conflict, "An account with this email already exists.");
    case EmailChange::Pending:
      break;
  }
  // This backend sends no e-mail: the change waits until it lapses.
  return jsonReply(req, http::status::ok,
                   {{"message", "Please confirm the change from the email we sent you"}});
}

Response AccountApi::updatePassword(const Request& req) {
  auto auth = authorizeElevated(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  auto parsed = parseJsonBody(req);
  if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
  const json& body = std::get<json>(parsed);
  const auto newPassword = textField(body, "newPassword");
  // The client sends no separate current password (the elevation proved it), so
  // "currentPassword" is required as a text and not compared.
  if (!newPassword || !textField(body, "currentPassword")) {
    return bad(req, "\"newPassword\" and \"currentPassword\" are required texts");
  }
  // Unlike the nickname and the email, the password is not trimmed, since blanks in it may be
  // intended; they count towards the length.
  if (newPassword->size() < kMinPasswordLength) {
    return bad(req, "Password must be at least 8 characters");
  }
  if (newPassword->size() > kMaxPasswordLength) return bad(req, "Password is too long");
  accounts_.requestPasswordChange(std::get<User>(auth).id, *newPassword, clock_());
  return jsonReply(req, http::status::ok,
                   {{"message", "Please confirm the change from the email we sent you"}});
}

// Reading the list needs only the session, not an elevation; discarding an entry needs both.
Response AccountApi::listDevices(const Request& req) {
  auto auth = authorize_(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const User& user = std::get<User>(auth);
  const std::string token = headerValue(req, kTokenHeader);
  // The device records hold a hash of the token and not the token itself, so the caller's own
  // entry is found by hashing the token it sent.
  const std::string ownHash = sha256Hex(token);
  // Made an array explicitly, because a default json value would be sent as null if there were no
  // devices.
  json sessions = json::array();
  for (const DeviceRecord& device : accounts_.devices(user.id)) {
    const bool own = sameSecret(device.tokenHash, ownHash);
    // discardDevice accepts exactly these values as "session", so the two must change together.
    // "createdAt" stays in milliseconds, while the expiry times in the profile are whole seconds.
    sessions.push_back({{"sessionId", own ? token : device.publicId},
                        {"userId", std::to_string(user.id)},
                        {"ip", device.ip},
                        {"userAgent", device.userAgent ? json(*device.userAgent) : json(nullptr)},
                        {"createdAt", device.createdAtMs}});
  }
  return jsonReply(req, http::status::ok, {{"activeSessions", sessions}});
}

Response AccountApi::discardDevice(const Request& req, const std::string& query) {
  auto auth = authorizeElevated(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const User& user = std::get<User>(auth);
  const auto session = queryValue(query, "session");
  if (!session || session->empty()) return bad(req, "The query parameter \"session\" is required");
  const std::string token = headerValue(req, kTokenHeader);
  // Holds the token hash of the entry found and not the identifier from the query, because the
  // hash is what the store discards by.
  std::optional<std::string> target;
  // Only the caller's own devices are searched, so an identifier that belongs to another user ends
  // as "No such session".
  for (const DeviceRecord& device : accounts_.devices(user.id)) {
    // The caller's own entry is named by its token, every other by its identifier.
    const bool own = sameSecret(device.tokenHash, sha256Hex(token));
    if ((own && sameSecret(*session, token)) || (!own && *session == device.publicId)) {
      target = device.tokenHash;
    }
  }
  // An unknown identifier and an entry the store could not discard, for instance because it is
  // already gone, get the same 404.
  if (!target || !accounts_.discardDevice(user.id, *target)) {
    return errorReply(req, http::status::not_found, "No such session");
  }
  return jsonReply(req, http::status::ok, {{"message", "Session discarded"}});
}

}  // namespace twk::devbackend
