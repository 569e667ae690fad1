#pragma once

#include "async/task.h"
#include "templates/focus_duration.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

// The session that the session service holds live for the user.
struct LiveSession {
    QString focusSessionId;
    QString intent;
    QDateTime startTime;
    FocusDuration duration = FocusDuration::unlimited();
    // The template the session runs, which START names to the daemon.
    std::optional<QString> templateId;

    // From a "/sessions/status" reply object; fails on a missing or mistyped
    // field, a start time that is not ISO 8601, or no readable duration.
    static Result<LiveSession> fromJson(const QJsonObject &object);
    // Zero when unlimited; negative once the end has passed.
    std::chrono::microseconds remainingAt(const QDateTime &now) const;
};

// The session service calls that raise errors: stopping the live session.
class SessionApi : public QObject {
    Q_OBJECT
public:
    explicit SessionApi(root::ProviderContainer &container);

    // GET /sessions/stop. Fails unless signed in, and on any status but 200.
    Task<Done> stopSession();

private:
    root::ProviderContainer &container_;
};

// Rating a finished session.
class SessionRatingApi : public QObject {
    Q_OBJECT
public:
    explicit SessionRatingApi(root::ProviderContainer &container);

    // POST /sessions/rate/<id>/<rating>, with {"feedback": …} when there is feedback.
    Task<Done> rateSession(const QString &sessionId, int rating, const std::optional<QString> &feedback);
    // The rating dialog's submission: logs what is submitted, then rates.
    Task<Done> submitRating(const QString &sessionId, int rating, const std::optional<QString> &feedback);

private:
    root::ProviderContainer &container_;
};

// The queries, made directly by their callers. Nothing arrives once `context` is gone.
//
// The live session's identifier; none without a token, on any status but 200,
// an empty body, or any failure (logged). Never fails.
Task<std::optional<QString>> fetchActiveSessionId(root::ProviderContainer &container, QObject *context);
// The live session, none when none runs (a status other than 200 or an empty
// body). Network and format failures reach the caller.
Task<std::optional<LiveSession>> fetchLiveSession(
    root::ProviderContainer &container, const QString &token, QObject *context);
// The latest ended session still unrated, none when nothing is to be rated
// or the check failed (logged). Never fails.
Task<std::optional<QString>> fetchLastUnratedSessionId(root::ProviderContainer &container, QObject *context);

} // namespace twk::sessions
