/*
 * Keeps, in one SQLite table, how many wrong secrets a key has had within a scope and until when
 * it is locked. The store only reads and writes these values: raising the count and comparing the
 * lock time with a clock are up to the caller. Each statement uses the instance's scope, so the
 * same key in two scopes has two separate rows.
 */
#include "store/lockout_store.h"

namespace twk::devbackend {
namespace {

// The reset codes' counts lived in their own table before; a lock-out lasts minutes, so none is
// carried over.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS lockouts (
  scope TEXT NOT NULL,
  key TEXT NOT NULL,
  failures INTEGER NOT NULL,
  locked_until INTEGER,
  PRIMARY KEY (scope, key)
);
DROP TABLE IF EXISTS password_reset_failures;
)sql";

}  // namespace

LockoutStore::LockoutStore(Database& db, std::string scope) : db_(db), scope_(std::move(scope)) {
  db_.execute(kSchema);
}

LockoutStore::Failures LockoutStore::failures(std::string_view key) {
  Statement select(db_,
                   "SELECT failures, locked_until FROM lockouts WHERE scope = ?1 AND key = ?2");
  select.bind(1, scope_).bind(2, key);
  // No row reads as a zero count without a lock-out, so a key after clearFailures looks like one
  // never seen.
  if (!select.step()) return {};
  return Failures{static_cast<int>(select.integer(0)), select.optionalInteger(1)};
}

void LockoutStore::setFailures(std::string_view key, const Failures& failures) {
  Statement upsert(db_,
                   "INSERT INTO lockouts (scope, key, failures, locked_until) VALUES (?1, ?2, ?3, "
                   "?4) ON CONFLICT(scope, key) DO UPDATE SET failures = excluded.failures, "
                   "locked_until = excluded.locked_until");
  // The given count replaces the stored one; it is not added to it.
  upsert.bind(1, scope_).bind(2, key).bind(3, std::int64_t{failures.count});
  upsert.bindOptional(4, failures.lockedUntilMs);
  upsert.run();
}

void LockoutStore::clearFailures(std::string_view key) {
  Statement remove(db_, "DELETE FROM lockouts WHERE scope = ?1 AND key = ?2");
  remove.bind(1, scope_).bind(2, key);
  remove.run();
}

}  // namespace twk::devbackend
