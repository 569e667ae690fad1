#pragma once

#include "async/retry_with_backoff.h"
#include "async/shared_outcome.h"
#include "async/task.h"
#include "database/database_handle.h"
#include "motivation/motivation_message.h"
#include "net/http_client.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

class MotivationRepository;

// The refill state the whole program shares, outside any repository: one
// refill at a time, and when each template's last refill was attempted (never
// pruned). Tests give a repository a state of their own.
struct MotivationRefillState {
    std::shared_ptr<SharedOutcome<Done>> inFlightRefill;
    // Whose refill runs; it ends that refill if it goes first.
    const MotivationRepository *inFlightOwner = nullptr;
    QHash<QString, QDateTime> lastRefillAt;
    // The local time; the system's when empty.
    std::function<QDateTime()> clock;

    static MotivationRefillState &program();
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
};

// The local cache of motivation messages per template (table
// `motivation_messages`) and its refills from the backend. Each message is
// shown once: taking it deletes it. Read from the provider container:
// `container.read<MotivationRepository>()`.
class MotivationRepository : public QObject {
    Q_OBJECT
public:
    // Fewer cached messages than this start a refill.
    static constexpr int kLowCount = 3;
    // At most one refill attempt per template in this time.
    static constexpr std::chrono::seconds kRefillThrottle {10};
    static constexpr std::chrono::seconds kRetryMaxDelay {8};
    static constexpr int kRetryAttempts = 4;

    explicit MotivationRepository(root::ProviderContainer &container);
    ~MotivationRepository() override;

    // Takes one cached message out of the cache; none when the cache is empty.
    // With fewer than kLowCount cached, starts a refill without waiting for it.
    Task<std::optional<MotivationMessage>> nextMotivationMessage(const QString &templateId);
    // With fewer than kLowCount cached, waits for the refill it starts or joins.
    Task<Done> refillIfLow(const QString &templateId);
    // The running refill, whatever template it serves, or a new one for this template.
    Task<Done> refillMotivation(const QString &templateId);

    // The inner steps of a refill. Only fetchAndStoreMotivation fails.
    Task<Done> refillWithThrottle(const QString &templateId);
    Task<Done> fetchWithRetries(const QString &templateId);
    // GET /focus-session-templates/motivation/<id> with the session token;
    // stores the messages in one batch and gives their number. A reply that is
    // not a list of messages stores nothing.
    Task<int> fetchAndStoreMotivation(const QString &templateId, const QString &token);

    // Seams for tests.
    void setRefillState(MotivationRefillState *state) { refills_ = state; }
    void setRetryTimer(async::RetryTimer timer) { retryTimer_ = std::move(timer); }

private:
    Task<std::optional<MotivationMessage>> takeFirst(
        const std::shared_ptr<db::AppDatabase> &database, const QString &templateId);
    Task<qint64> count(const QString &templateId);
    // Takes its own reference: the state lets go of the refill here.
    void endInFlightRefill(std::shared_ptr<SharedOutcome<Done>> refill, Result<Done> result);

    root::ProviderContainer &container_;
    db::DatabaseHandle database_;
    net::HttpClient http_;
    MotivationRefillState *refills_;
    async::RetryTimer retryTimer_;
};

// The number of cached messages of a template.
Task<qint64> countForTemplate(db::AppDatabase &database, const QString &templateId, QObject *context);

// The failure of a reply without usable messages.
Error noMotivationMessages();

} // namespace twk::sessions
