#pragma once

#include "async/task.h"
#include "browsers/running_browser.h"
#include "startup/preference_store.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace twk::setup {

// The remembered outcomes of the close-browsers prompt, one per focus session,
// in the preference store: the outcome word under the state key and, beside
// it, when it was stored. Store failures never reach the caller as errors
// except in clearAll: a read answers none, a write false, a prune stops.
class BrowserPromptStateRepository {
public:
    static inline const QString kKeyPrefix = QStringLiteral("browser_prompt_state.");
    static inline const QString kStatePrefix = QStringLiteral("browser_prompt_state.v1.");
    static inline const QString kStampPrefix = QStringLiteral("browser_prompt_state.v1.ts.");
    // Outcomes older than this are forgotten at start-up (exactly this old is kept).
    static constexpr qint64 kKeptMicroseconds = 14LL * 24 * 3600 * 1000 * 1000;

    using StoreOpener = std::function<std::unique_ptr<startup::PreferenceStore>()>;
    // The present time; the system's when empty.
    using Clock = std::function<QDateTime()>;

    explicit BrowserPromptStateRepository(StoreOpener open, Clock clock = {})
        : open_(std::move(open))
        , clock_(std::move(clock))
    { }

    static QString browserPromptStateKey(const QString &focusSessionId) { return kStatePrefix + focusSessionId; }
    static QString browserPromptTimestampKey(const QString &focusSessionId) { return kStampPrefix + focusSessionId; }

    // None for an absent key, an unknown word or a store that cannot be read.
    std::optional<BrowserPromptOutcome> read(const QString &focusSessionId) const;
    // The time-stamp first, then the outcome; true only when both were written.
    bool writePromptOutcome(const QString &focusSessionId, BrowserPromptOutcome outcome) const;
    // Forgets every outcome with its time-stamp; gives how many outcomes went.
    // Fails when the store cannot be written.
    Task<int> clearAll() const;
    // Forgets outcomes stored more than 14 days ago or with an unreadable
    // time-stamp, then outcomes without any. Stops quietly at the first failure.
    void pruneBrowserPromptStates() const;

private:
    std::unique_ptr<startup::PreferenceStore> open() const { return open_ ? open_() : nullptr; }
    QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }

    StoreOpener open_;
    Clock clock_;
};

// The repository over the preference file at `preferencesPath`, on the system clock.
BrowserPromptStateRepository browserPromptStateRepositoryProvider(const QString &preferencesPath);

// An ISO 8601 date-time ("2026-05-07T10:00:00.123456Z", an offset, or none for
// local time) as microseconds since the epoch; none when it is not one.
// QDateTime keeps only milliseconds, and the 14-day edge is a microsecond wide.
std::optional<qint64> isoDateTimeMicroseconds(const QString &text);

} // namespace twk::setup
