#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite.h"

namespace twk::devbackend {

struct User {
  std::int64_t id = 0;
  std::string email;
  std::string nickname;
};

struct TemplateRecord {
  std::string id;
  std::string bodyJson;  // the stored template object, "id" and "intent" included
  std::string intent;
  std::optional<std::int64_t> lastStartedMs;
};

struct FocusSessionRecord {
  std::string id;
  std::string templateId;
  std::string intent;
  std::string durationJson;
  std::int64_t startedAtMs = 0;
  std::optional<std::int64_t> endsAtMs;  // none: no time limit
};

// Trimmed and lower-cased, so that sign-in does not depend on how the address was typed.
std::string normalizeEmail(std::string_view email);
// Something before and after an at sign, and no blank or line break.
bool plausibleEmail(std::string_view email);

// The development backend's SQLite store. Not thread-safe: one owner thread.
class BackendStore {
 public:
  explicit BackendStore(const std::filesystem::path& path);

  // None when the (normalised) e-mail is already registered.
  std::optional<User> addUser(std::string_view email, std::string_view nickname,
                              std::string_view password);
  std::optional<User> authenticate(std::string_view email, std::string_view password);
  std::int64_t userCount();

  // Returns the clear token; only its SHA-256 is kept.
  std::string issueToken(std::int64_t userId, std::int64_t nowMs);
  std::optional<User> userForToken(std::string_view token);
  bool revokeToken(std::string_view token);

  std::optional<std::string> findTemplateByCanonical(std::int64_t userId,
                                                     std::string_view canonical);
  void insertTemplate(std::int64_t userId, const TemplateRecord& record, std::string_view canonical,
                      std::int64_t nowMs);
  std::optional<TemplateRecord> findTemplate(std::int64_t userId, std::string_view id);
  // Most recently started first; never started ones last, newest created first.
  std::vector<TemplateRecord> listTemplates(std::int64_t userId, std::int64_t offset,
                                            std::int64_t limit);
  bool updateTemplate(std::int64_t userId, std::string_view id, std::string_view bodyJson,
                      std::string_view canonical);
  bool deleteTemplate(std::int64_t userId, std::string_view id);

  // Ends any live session of the user first: one live session per user.
  FocusSessionRecord startSession(std::int64_t userId, const TemplateRecord& from,
                                  std::string_view durationJson,
                                  std::optional<std::int64_t> lengthMs, std::int64_t nowMs);
  std::optional<FocusSessionRecord> liveSession(std::int64_t userId, std::int64_t nowMs);
  bool stopLiveSession(std::int64_t userId, std::int64_t nowMs);
  std::optional<std::string> lastUnratedSession(std::int64_t userId, std::int64_t nowMs);
  bool rateSession(std::int64_t userId, std::string_view sessionId, int rating,
                   const std::optional<std::string>& feedback, std::int64_t nowMs);

  Database& database() { return db_; }

 private:
  void migrate();

  Database db_;
  // Verified against when the e-mail is unknown, so both refusals cost the same.
  std::string dummySaltHex_;
  std::string dummyHashHex_;
};

}  // namespace twk::devbackend
