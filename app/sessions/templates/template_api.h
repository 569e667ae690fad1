#pragma once

#include "async/retry_with_backoff.h"
#include "async/task.h"
#include "net/http_client.h"
#include "templates/focus_duration.h"
#include "templates/session_template.h"
#include "wizard/negotiation_response.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

// The backend's template calls under apiBaseUrl + "/focus-session-templates",
// each carrying the session token in "twktoken". One per provider container
// (`container.read<TemplateApi>()`). Every failure reaches the caller as an
// error: our own as "Exception: " + message, the platform's (network, time-out,
// a malformed reply) as their own text.
class TemplateApi : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr std::chrono::milliseconds kRecentTimeout {5000};
    static constexpr std::chrono::milliseconds kPageTimeout {2000};
    static constexpr std::chrono::milliseconds kRetryMaxDelay {2000};

    explicit TemplateApi(root::ProviderContainer &container);

    // GET ?page=0&size=20 for the recent list, sorted newest lastStarted first.
    // Not signed in fails before any request. 5 s per attempt, retried.
    Task<QList<RecentTemplate>> loadRecentTemplates();
    // GET ?page=<page>&size=20 for the session history, with the token as it
    // stands (no sign-in check). 2 s per attempt, retried.
    Task<QList<SessionTemplate>> fetchPage(int page);
    // PATCH /<id> with the duration's written form. Not signed in fails first.
    Task<Done> updateTemplateDuration(const QString &templateId, const FocusDuration &duration);
    // DELETE /<id>, with the token as it stands.
    Task<Done> deleteTemplate(const QString &templateId);
    // POST /new/from-template. Not signed in fails first, then a limited
    // duration that is not positive; no time-out, no retry.
    Task<NegotiationResponse> createFromTemplate(const QStringList &activityModes, const QStringList &boundaryTypes,
        const QStringList &comfortExceptions, const QStringList &hardAllowUrls, const QStringList &hardBlockUrls,
        int hours, int minutes, bool unlimited, const std::optional<QString> &studyField);

    // The create request's body, keys in the order the backend documents.
    static QByteArray createBody(const QStringList &activityModes, const std::optional<QString> &studyField,
        const QStringList &comfortExceptions, const QStringList &boundaryTypes, const QStringList &hardAllowUrls,
        const QStringList &hardBlockUrls, const FocusDuration &duration);

    // Seams for tests: the retries' timer and jitter (a single-shot QTimer and
    // the system's generator otherwise), and the per-attempt time-outs.
    void setRetrySeams(async::RetryTimer timer, async::RetryRandom random);
    void setTimeouts(std::chrono::milliseconds recent, std::chrono::milliseconds page);

private:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    QUrl url(const QString &path) const;
    std::optional<QString> signedInToken() const;
    QByteArray tokenAsText() const;
    // One send with an optional time-out after which the request is aborted.
    Task<net::HttpResponse> send(const QByteArray &verb, const QUrl &url, const Headers &headers,
        const QByteArray &body, std::optional<std::chrono::milliseconds> timeout);
    // Sends with a time-out per attempt through retryWithBackoff; a reply of
    // any status ends the retries (the status is the caller's to judge).
    Task<net::HttpResponse> sendRetried(const QUrl &url, const Headers &headers, std::chrono::milliseconds timeout);

    root::ProviderContainer &container_;
    async::RetryTimer retryTimer_;
    async::RetryRandom retryRandom_;
    std::chrono::milliseconds recentTimeout_ = kRecentTimeout;
    std::chrono::milliseconds pageTimeout_ = kPageTimeout;
};

} // namespace twk::sessions
