/*
 * Keeps users, login tokens, templates and focus sessions in one SQLite database, whose schema is
 * set up when the store is constructed. Template and session queries filter on user_id, so another
 * user's id behaves just like one that doesn't exist. Times are milliseconds; apart from addUser,
 * which reads the clock itself, methods that need the time take it from the caller. Whether a
 * session is live is worked out from stopped_at and ends_at at query time, so no job has to close
 * sessions that run out. Writes that can miss report it through db_.changes(), read straight after
 * the statement.
 */
#include "store/backend_store.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "crypto/secrets.h"

namespace twk::devbackend {
namespace {

constexpr int kSchemaVersion = 1;

// Runs on every opening, hence IF NOT EXISTS throughout; a changed column here won't reach a table
// that already exists. focus_sessions.template_id has no foreign key, so sessions outlast a
// deleted template.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL,
  password_salt TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  password_iterations INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS auth_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS templates (
  id TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  canonical TEXT NOT NULL,
  intent TEXT NOT NULL,
  last_started INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS templates_by_user ON templates(user_id, canonical);
CREATE TABLE IF NOT EXISTS focus_sessions (
  id TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  template_id TEXT NOT NULL,
  intent TEXT NOT NULL,
  duration TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  ends_at INTEGER,
  stopped_at INTEGER,
  rating INTEGER,
  feedback TEXT,
  rated_at INTEGER
);
CREATE INDEX IF NOT EXISTS focus_sessions_by_user ON focus_sessions(user_id, started_at);
)sql";

// A session has ended once stopped or once its time ran out.
constexpr const char* kLiveCondition = "stopped_at IS NULL AND (ends_at IS NULL OR ends_at > ?2)";

std::int64_t currentTimeMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Expects the columns id, body, intent, last_started in that order; findTemplate and listTemplates
// select them so.
TemplateRecord readTemplate(const Statement& row) {
  return TemplateRecord{row.text(0), row.text(1), row.text(2), row.optionalInteger(3)};
}

}  // namespace

std::string normalizeEmail(std::string_view email) {
  // std::isspace and std::tolower are undefined for negative values, so characters pass through
  // unsigned char first.
  auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!email.empty() && isBlank(static_cast<unsigned char>(email.front()))) {
    email.remove_prefix(1);
  }
  while (!email.empty() && isBlank(static_cast<unsigned char>(email.back()))) {
    email.remove_suffix(1);
  }
  std::string out(email);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A rough shape test: text on both sides of the first '@' and no blanks. "a@b" passes, "@b" and
// "a@" fail. Outer blanks fail too, so normalize before calling.
bool plausibleEmail(std::string_view email) {
  const auto at = email.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
         email.find_first_of(" \t\r\n") == std::string_view::npos;
}

BackendStore::BackendStore(const std::filesystem::path& path) : db_(path) { migrate(); }

void BackendStore::migrate() {
  // SQLite can't switch to WAL inside a transaction, so this comes before tx.
  db_.execute("PRAGMA journal_mode = WAL");
  // Tables and version number commit together, so a failure halfway can't leave a version without
  // its schema.
  Transaction tx(db_);
  db_.execute(kSchema);
  Statement version(db_, "PRAGMA user_version");
  version.step();
  // A new SQLite database reports user_version 0.
  if (version.integer(0) < kSchemaVersion) {
    // PRAGMA takes no bound parameters; the value is our own constant.
    db_.execute("PRAGMA user_version = 1");
  }
  tx.commit();
}

std::optional<User> BackendStore::addUser(std::string_view email, std::string_view nickname,
                                          std::string_view password) {
  const std::string normalized = normalizeEmail(email);
  const PasswordHash hash = hashPassword(password);
  Statement insert(db_,
                   "INSERT INTO users (email, nickname, password_salt, password_hash, "
                   "password_iterations, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                   "ON CONFLICT(email) DO NOTHING");
  insert.bind(1, normalized).bind(2, nickname).bind(3, hash.saltHex).bind(4, hash.hashHex);
  insert.bind(5, std::int64_t{hash.iterations}).bind(6, currentTimeMs());
  insert.run();
  // Zero changes means the email was taken and the existing row was left as it was. Test this
  // before lastInsertRowId(), which would still give the id of some earlier insert.
  if (db_.changes() == 0) return std::nullopt;
  return User{db_.lastInsertRowId(), normalized, std::string(nickname)};
}

std::optional<User> BackendStore::authenticate(std::string_view email, std::string_view password) {
  Statement select(db_,
                   "SELECT id, email, nickname, password_salt, password_hash, password_iterations "
                   "FROM users WHERE email = ?1");
  select.bind(1, normalizeEmail(email));
  if (!select.step()) {
    // An unknown email still costs a PBKDF2 run, so the response time doesn't give away which
    // addresses have accounts. The dummy hash is made on the first such call and kept; the result
    // of the check is ignored.
    if (dummyHashHex_.empty()) {
      const PasswordHash dummy = hashPassword(randomHex(kSaltBytes));
      dummySaltHex_ = dummy.saltHex;
      dummyHashHex_ = dummy.hashHex;
    }
    verifyPassword(password, PasswordHash{dummySaltHex_, dummyHashHex_, kPasswordIterations});
    return std::nullopt;
  }
  // The row's own iteration count is used, so accounts hashed at another cost can still log in.
  const PasswordHash stored{select.text(3), select.text(4), static_cast<int>(select.integer(5))};
  if (!verifyPassword(password, stored)) return std::nullopt;
  return User{select.integer(0), select.text(1), select.text(2)};
}

std::int64_t BackendStore::userCount() {
  Statement count(db_, "SELECT COUNT(*) FROM users");
  count.step();
  return count.integer(0);
}

// Only the SHA-256 of the token is stored, so the returned text, 64 hex characters for 32 bytes,
// can't be read back later. Earlier tokens of the user stay valid.
std::string BackendStore::issueToken(std::int64_t userId, std::int64_t nowMs) {
  std::string token = randomHex(kTokenBytes);
  Statement insert(db_,
                   "INSERT INTO auth_tokens (token_hash, user_id, created_at) VALUES (?1, ?2, ?3)");
  insert.bind(1, sha256Hex(token)).bind(2, userId).bind(3, nowMs);
  insert.run();
  return token;
}

std::optional<User> BackendStore::userForToken(std::string_view token) {
  // An empty token is turned down without a query.
  if (token.empty()) return std::nullopt;
  Statement select(db_,
                   "SELECT u.id, u.email, u.nickname FROM auth_tokens t "
                   "JOIN users u ON u.id = t.user_id WHERE t.token_hash = ?1");
  select.bind(1, sha256Hex(token));
  if (!select.step()) return std::nullopt;
  return User{select.integer(0), select.text(1), select.text(2)};
}

// False when no row matched, as on a second call with the same token.
bool BackendStore::revokeToken(std::string_view token) {
  Statement remove(db_, "DELETE FROM auth_tokens WHERE token_hash = ?1");
  remove.bind(1, sha256Hex(token));
  remove.run();
  return db_.changes() > 0;
}

// Compares the canonical text exactly, so callers must build it the same way as for insertTemplate
// and updateTemplate. The index on (user_id, canonical) isn't unique; if several rows match, which
// id comes back is unspecified.
std::optional<std::string> BackendStore::findTemplateByCanonical(std::int64_t userId,
                                                                 std::string_view canonical) {
  Statement select(db_, "SELECT id FROM templates WHERE user_id = ?1 AND canonical = ?2 LIMIT 1");
  select.bind(1, userId).bind(2, canonical);
  if (!select.step()) return std::nullopt;
  return select.text(0);
}

// The id is stored as given, while lookups compare with lower(?2): record.id must be lower-case or
// findTemplate, updateTemplate and deleteTemplate will miss it. A duplicate id violates the
// primary key.
void BackendStore::insertTemplate(std::int64_t userId, const TemplateRecord& record,
                                  std::string_view canonical, std::int64_t nowMs) {
  Statement insert(db_,
                   "INSERT INTO templates (id, user_id, body, canonical, intent, last_started, "
                   "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  insert.bind(1, record.id).bind(2, userId).bind(3, record.bodyJson).bind(4, canonical);
  insert.bind(5, record.intent).bindOptional(6, record.lastStartedMs).bind(7, nowMs);
  insert.run();
}

std::optional<TemplateRecord> BackendStore::findTemplate(std::int64_t userId, std::string_view id) {
  Statement select(db_,
                   "SELECT id, body, intent, last_started FROM templates "
                   "WHERE user_id = ?1 AND id = lower(?2)");
  select.bind(1, userId).bind(2, id);
  if (!select.step()) return std::nullopt;
  return readTemplate(select);
}

std::vector<TemplateRecord> BackendStore::listTemplates(std::int64_t userId, std::int64_t offset,
                                                        std::int64_t limit) {
  // "last_started IS NULL" is 0 for started templates and 1 for the rest, which puts never-started
  // ones last: start times 500, none, 900 come out as 900, 500, none. created_at and then rowid
  // settle ties, so pages keep a stable order. In SQLite a negative limit means no limit.
  Statement select(db_,
                   "SELECT id, body, intent, last_started FROM templates WHERE user_id = ?1 "
                   "ORDER BY last_started IS NULL, last_started DESC, created_at DESC, rowid DESC "
                   "LIMIT ?2 OFFSET ?3");
  // Limit is ?2 and offset ?3, the reverse of the parameter order.
  select.bind(1, userId).bind(2, limit).bind(3, offset);
  std::vector<TemplateRecord> out;
  while (select.step()) out.push_back(readTemplate(select));
  return out;
}

bool BackendStore::updateTemplate(std::int64_t userId, std::string_view id,
                                  std::string_view bodyJson, std::string_view canonical) {
  Statement update(
      db_, "UPDATE templates SET body = ?3, canonical = ?4 WHERE user_id = ?1 AND id = lower(?2)");
  update.bind(1, userId).bind(2, id).bind(3, bodyJson).bind(4, canonical);
  update.run();
  // SQLite counts matched rows even if the values stay the same, so false means there's no such
  // template for this user.
  return db_.changes() > 0;
}

bool BackendStore::deleteTemplate(std::int64_t userId, std::string_view id) {
  Statement remove(db_, "DELETE FROM templates WHERE user_id = ?1 AND id = lower(?2)");
  remove.bind(1, userId).bind(2, id);
  remove.run();
  return db_.changes() > 0;
}

FocusSessionRecord BackendStore::startSession(std::int64_t userId, const TemplateRecord& from,
                                              std::string_view durationJson,
                                              std::optional<std::int64_t> lengthMs,
                                              std::int64_t nowMs) {
  FocusSessionRecord record{randomUuid(), from.id,     from.intent, std::string(durationJson),
                            nowMs,        std::nullopt};
  // Start 1000 with length 1500000 ends at 1501000. Without a length ends_at is NULL, and the
  // session runs until it's stopped.
  if (lengthMs) record.endsAtMs = nowMs + *lengthMs;

  // Stopping the old session, inserting the new one and touching the template take effect
  // together.
  Transaction tx(db_);
  // Must come before the insert: the new row would itself meet kLiveCondition and be stopped at
  // once.
  stopLiveSession(userId, nowMs);
  Statement insert(db_,
                   "INSERT INTO focus_sessions (id, user_id, template_id, intent, duration, "
                   "started_at, ends_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  insert.bind(1, record.id).bind(2, userId).bind(3, record.templateId).bind(4, record.intent);
  insert.bind(5, record.durationJson).bind(6, nowMs).bindOptional(7, record.endsAtMs);
  insert.run();
  // Moves the template to the front of listTemplates. If it no longer exists this updates nothing,
  // and the session starts anyway.
  Statement touch(db_,
                  "UPDATE templates SET last_started = ?3 WHERE user_id = ?1 AND id = lower(?2)");
  touch.bind(1, userId).bind(2, from.id).bind(3, nowMs);
  touch.run();
  tx.commit();
  return record;
}

std::optional<FocusSessionRecord> BackendStore::liveSession(std::int64_t userId,
                                                            std::int64_t nowMs) {
  // kLiveCondition refers to ?2, so any statement that includes it must bind the current time
  // there. The end is exclusive: with ends_at 5000 a session is live at 4999 and over at 5000.
  const std::string sql = std::string(
                              "SELECT id, template_id, intent, duration, started_at, ends_at "
                              "FROM focus_sessions WHERE user_id = ?1 AND ") +
                          kLiveCondition + " ORDER BY started_at DESC, rowid DESC LIMIT 1";
  Statement select(db_, sql.c_str());
  select.bind(1, userId).bind(2, nowMs);
  if (!select.step()) return std::nullopt;
  return FocusSessionRecord{select.text(0), select.text(1),    select.text(2),
                            select.text(3), select.integer(4), select.optionalInteger(5)};
}

// Opens no transaction of its own, so startSession can call it within one. Sessions that ran out
// keep stopped_at NULL, since kLiveCondition no longer matches them, and false means nothing was
// live.
bool BackendStore::stopLiveSession(std::int64_t userId, std::int64_t nowMs) {
  const std::string sql = std::string(
                              "UPDATE focus_sessions SET stopped_at = ?2 "
                              "WHERE user_id = ?1 AND ") +
                          kLiveCondition;
  Statement update(db_, sql.c_str());
  update.bind(1, userId).bind(2, nowMs);
  update.run();
  return db_.changes() > 0;
}

std::optional<std::string> BackendStore::lastUnratedSession(std::int64_t userId,
                                                            std::int64_t nowMs) {
  // The opposite of kLiveCondition: an open-ended running session drops out because NULL <= ?2
  // isn't true. COALESCE sorts by the actual end, so one stopped at 3000 with ends_at 9000 ranks
  // behind one that ran out at 4000.
  Statement select(db_,
                   "SELECT id FROM focus_sessions WHERE user_id = ?1 AND rating IS NULL "
                   "AND (stopped_at IS NOT NULL OR ends_at <= ?2) "
                   "ORDER BY COALESCE(stopped_at, ends_at) DESC, rowid DESC LIMIT 1");
  select.bind(1, userId).bind(2, nowMs);
  if (!select.step()) return std::nullopt;
  return select.text(0);
}

// Rating again overwrites rating, feedback and time. Neither the range of rating nor whether the
// session has ended is checked here, so that's up to the caller.
bool BackendStore::rateSession(std::int64_t userId, std::string_view sessionId, int rating,
                               const std::optional<std::string>& feedback, std::int64_t nowMs) {
  Statement update(db_,
                   "UPDATE focus_sessions SET rating = ?3, feedback = ?4, rated_at = ?5 "
                   "WHERE user_id = ?1 AND id = lower(?2)");
  update.bind(1, userId).bind(2, sessionId).bind(3, std::int64_t{rating});
  if (feedback) {
    update.bind(4, *feedback);
  } else {
    // Missing feedback is stored as NULL, which also clears text from an earlier rating.
    update.bindNull(4);
  }
  update.bind(5, nowMs);
  update.run();
  return db_.changes() > 0;
}

}  // namespace twk::devbackend
