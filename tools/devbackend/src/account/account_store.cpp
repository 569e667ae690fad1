/*
 * Keeps the rows behind the account page in tables of the backend store's own database: where each
 * session signed in from, short-lived elevations, and e-mail or password changes that wait.
 * Session and elevation tokens are stored and looked up by their SHA-256, so a clear token is
 * hashed on entry to a method before it reaches SQL. Device and elevation rows refer to
 * auth_tokens, so a session token must be issued before either can be written for it. Expiry times
 * are absolute milliseconds compared with a time the caller passes in, and the code here never
 * reads a clock.
 */
#include "account/account_store.h"

#include <openssl/crypto.h>

#include "crypto/secrets.h"

namespace twk::devbackend {
namespace {

// IF NOT EXISTS lets this run at every start. In elevations it is session_hash that refers to
// auth_tokens, as the elevation's own hash is no session token. With user_id as its primary key,
// pending_account_changes holds at most one row per user, and that row carries the e-mail half and
// the password half side by side.
constexpr const char* kAccountSchema = R"sql(
CREATE TABLE IF NOT EXISTS devices (
  token_hash TEXT PRIMARY KEY REFERENCES auth_tokens(token_hash) ON DELETE CASCADE,
  ip TEXT NOT NULL,
  user_agent TEXT
);
CREATE TABLE IF NOT EXISTS elevations (
  token_hash TEXT PRIMARY KEY,
  session_hash TEXT NOT NULL REFERENCES auth_tokens(token_hash) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS pending_account_changes (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  email TEXT,
  email_expires_at INTEGER,
  password_salt TEXT,
  password_hash TEXT,
  password_iterations INTEGER,
  password_expires_at INTEGER
);
)sql";

// Derived from the token's hash, which is itself never sent out.
std::string publicIdOf(std::string_view tokenHash) {
  // The same token hash gives the same identifier each time, so nothing more needs storing. The
  // prefix keeps this digest apart from a plain hash of the same text, and 32 hex digits keep 128
  // of its 256 bits.
  return sha256Hex("device:" + std::string(tokenHash)).substr(0, 32);
}

// CRYPTO_memcmp takes the same time wherever the first difference lies. It needs two buffers of
// equal length, so the sizes are compared first.
bool sameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

AccountStore::AccountStore(BackendStore& store) : db_(store.database()) {
  // The schema takes effect with the commit. db_ is only a reference into the store, which must
  // outlive this object.
  Transaction tx(db_);
  db_.execute(kAccountSchema);
  tx.commit();
}

void AccountStore::recordDevice(std::string_view token, std::string_view ip,
                                std::optional<std::string_view> userAgent) {
  // A second record for the same token replaces the first instead of failing on the primary key.
  Statement insert(
      db_, "INSERT OR REPLACE INTO devices (token_hash, ip, user_agent) VALUES (?1, ?2, ?3)");
  insert.bind(1, sha256Hex(token)).bind(2, ip);
  if (userAgent) {
    insert.bind(3, *userAgent);
  } else {
    insert.bindNull(3);
  }
  insert.run();
}

std::vector<DeviceRecord> AccountStore::devices(std::int64_t userId) {
  // Tokens issued before devices were recorded still count, from an unknown place.
  Statement select(db_,
                   "SELECT t.token_hash, COALESCE(d.ip, ''), d.user_agent, t.created_at "
                   "FROM auth_tokens t LEFT JOIN devices d ON d.token_hash = t.token_hash "
                   "WHERE t.user_id = ?1 ORDER BY t.created_at, t.rowid");
  select.bind(1, userId);
  std::vector<DeviceRecord> out;
  while (select.step()) {
    DeviceRecord device;
    device.tokenHash = select.text(0);
    device.publicId = publicIdOf(device.tokenHash);
    device.ip = select.text(1);
    // An absent user agent stays unset, while an absent address has already become empty text in
    // the query.
    if (!select.isNull(2)) device.userAgent = select.text(2);
    device.createdAtMs = select.integer(3);
    out.push_back(std::move(device));
  }
  return out;
}

// Deletes the session token itself, and the cascade takes the device row. Matching on user_id as
// well means a hash that belongs to another user deletes nothing and gives false.
bool AccountStore::discardDevice(std::int64_t userId, std::string_view tokenHash) {
  Statement remove(db_, "DELETE FROM auth_tokens WHERE user_id = ?1 AND token_hash = ?2");
  remove.bind(1, userId).bind(2, tokenHash);
  remove.run();
  // This count belongs to the latest write on the connection, so no other statement may come
  // between.
  return db_.changes() > 0;
}

std::string AccountStore::issueElevation(std::string_view sessionToken, std::int64_t expiresAtMs) {
  std::string token = randomHex(kTokenBytes);
  Statement insert(db_,
                   "INSERT INTO elevations (token_hash, session_hash, expires_at) "
                   "VALUES (?1, ?2, ?3)");
  // The primary key is the elevation's own hash, so one session may hold several elevations at
  // once.
  insert.bind(1, sha256Hex(token)).bind(2, sha256Hex(sessionToken)).bind(3, expiresAtMs);
  insert.run();
  return token;
}

bool AccountStore::elevationValid(std::string_view sessionToken, std::string_view elevationToken,
                                  std::int64_t nowMs) {
  if (elevationToken.empty()) return false;
  {
    // Removes expired elevations of all sessions. The bound matches the check below: one with
    // expires_at 1000 is valid at 999 and gone at 1000. The inner block ends this statement before
    // the lookup starts.
    Statement prune(db_, "DELETE FROM elevations WHERE expires_at <= ?1");
    prune.bind(1, nowMs);
    prune.run();
  }
  Statement select(db_, "SELECT session_hash, expires_at FROM elevations WHERE token_hash = ?1");
  select.bind(1, sha256Hex(elevationToken));
  if (!select.step()) return false;
  // An elevation unlocks only the session it was granted to.
  return sameSecret(select.text(0), sha256Hex(sessionToken)) && select.integer(1) > nowMs;
}

void AccountStore::setNickname(std::int64_t userId, std::string_view nickname) {
  Statement update(db_, "UPDATE users SET nickname = ?2 WHERE id = ?1");
  update.bind(1, userId).bind(2, nickname);
  update.run();
}

EmailChange AccountStore::requestEmailChange(const User& user, std::string_view email,
                                             std::int64_t nowMs) {
  const std::string normalized = normalizeEmail(email);
  // Comes before the lookup in users, which would find the user's own row and report the address
  // as taken.
  if (normalized == user.email) return EmailChange::Unchanged;
  Statement taken(db_, "SELECT 1 FROM users WHERE email = ?1");
  taken.bind(1, normalized);
  if (taken.step()) return EmailChange::Taken;
  // On conflict only the e-mail columns change, so a waiting password change survives. A repeated
  // request replaces the earlier address and restarts its 15 minutes.
  Statement upsert(db_,
                   "INSERT INTO pending_account_changes (user_id, email, email_expires_at) "
                   "VALUES (?1, ?2, ?3) ON CONFLICT(user_id) DO UPDATE SET "
                   "email = excluded.email, email_expires_at = excluded.email_expires_at");
  upsert.bind(1, user.id).bind(2, normalized).bind(3, nowMs + kPendingChangeLifetimeMs);
  upsert.run();
  return EmailChange::Pending;
}

void AccountStore::requestPasswordChange(std::int64_t userId, std::string_view password,
                                         std::int64_t nowMs) {
  const PasswordHash hash = hashPassword(password);
  // The counterpart of the e-mail upsert: it leaves the e-mail columns alone. Salt, hash and
  // iteration count must be replaced together, since the hash can be checked only with the two
  // others.
  Statement upsert(db_,
                   "INSERT INTO pending_account_changes (user_id, password_salt, password_hash, "
                   "password_iterations, password_expires_at) VALUES (?1, ?2, ?3, ?4, ?5) "
                   "ON CONFLICT(user_id) DO UPDATE SET password_salt = excluded.password_salt, "
                   "password_hash = excluded.password_hash, "
                   "password_iterations = excluded.password_iterations, "
                   "password_expires_at = excluded.password_expires_at");
  upsert.bind(1, userId).bind(2, hash.saltHex).bind(3, hash.hashHex);
  upsert.bind(4, std::int64_t{hash.iterations}).bind(5, nowMs + kPendingChangeLifetimeMs);
  upsert.run();
}

PendingChanges AccountStore::pending(std::int64_t userId, std::int64_t nowMs) {
  Statement select(db_,
                   "SELECT email, email_expires_at, password_expires_at "
                   "FROM pending_account_changes WHERE user_id = ?1");
  select.bind(1, userId);
  PendingChanges out;
  // No row means nothing waits. Expired halves are left in the table and merely not reported, each
  // judged by its own expiry, so one may show without the other.
  if (!select.step()) return out;
  const auto emailExpiry = select.optionalInteger(1);
  if (!select.isNull(0) && emailExpiry && *emailExpiry > nowMs) {
    out.email = select.text(0);
    out.emailExpiresAtMs = emailExpiry;
  }
  const auto passwordExpiry = select.optionalInteger(2);
  if (passwordExpiry && *passwordExpiry > nowMs) out.passwordExpiresAtMs = passwordExpiry;
  return out;
}

}  // namespace twk::devbackend
