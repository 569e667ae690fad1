/*
 * Stores the salted hash of one reset code per e-mail key, finds the user behind an address and
 * replaces a user's password hash. It does not judge a code: an expired row is returned like a
 * fresh one, and the caller compares hash and expiry. No transaction is opened here, so steps that
 * must succeed together, such as setting the password and deleting the code, need one around them.
 */
#include "store/password_reset_store.h"

#include "crypto/secrets.h"

namespace twk::devbackend {
namespace {

// The upsert in saveCode depends on email_key being the primary key. Deleting a user deletes the
// code too, because Database switches foreign keys on.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS password_reset_codes (
  email_key TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  code_salt TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
)sql";

}  // namespace

PasswordResetStore::PasswordResetStore(Database& db) : db_(db) { db_.execute(kSchema); }

std::optional<std::int64_t> PasswordResetStore::userIdForEmail(std::string_view normalizedEmail) {
  Statement select(db_, "SELECT id FROM users WHERE email = ?1");
  select.bind(1, normalizedEmail);
  if (!select.step()) return std::nullopt;
  return select.integer(0);
}

void PasswordResetStore::saveCode(std::string_view emailKey, const StoredCode& code) {
  Statement upsert(db_,
                   "INSERT INTO password_reset_codes (email_key, user_id, code_salt, code_hash, "
                   "expires_at) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(email_key) DO UPDATE SET "
                   "user_id = excluded.user_id, code_salt = excluded.code_salt, "
                   "code_hash = excluded.code_hash, expires_at = excluded.expires_at");
  upsert.bind(1, emailKey).bind(2, code.userId).bind(3, code.saltHex).bind(4, code.hashHex);
  upsert.bind(5, code.expiresAtMs);
  upsert.run();
}

std::optional<PasswordResetStore::StoredCode> PasswordResetStore::code(std::string_view emailKey) {
  Statement select(db_,
                   "SELECT user_id, code_salt, code_hash, expires_at FROM password_reset_codes "
                   "WHERE email_key = ?1");
  select.bind(1, emailKey);
  if (!select.step()) return std::nullopt;
  return StoredCode{select.integer(0), select.text(1), select.text(2), select.integer(3)};
}

void PasswordResetStore::deleteCode(std::string_view emailKey) {
  Statement remove(db_, "DELETE FROM password_reset_codes WHERE email_key = ?1");
  remove.bind(1, emailKey);
  remove.run();
}

void PasswordResetStore::setPassword(std::int64_t userId, std::string_view password) {
  const PasswordHash hash = hashPassword(password);
  // Salt, hash and iteration count change in one UPDATE, so a new hash is never paired with an old
  // salt. An unknown userId changes no row and raises no error.
  Statement update(db_,
                   "UPDATE users SET password_salt = ?1, password_hash = ?2, "
                   "password_iterations = ?3 WHERE id = ?4");
  update.bind(1, hash.saltHex).bind(2, hash.hashHex).bind(3, std::int64_t{hash.iterations});
  update.bind(4, userId);
  update.run();
}

}  // namespace twk::devbackend
