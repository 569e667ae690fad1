/*
 * Sends requests to the session service over HTTP and turns the replies into typed results.
 * Stopping and rating need a signed-in user and treat any status but 200 as an error. The queries
 * share one request helper and read such a status, or an empty body, as "nothing there". Reply
 * objects pass through objectOf first and are then read for an identifier or a whole LiveSession.
 * The two identifier queries log their errors and give none, while fetchLiveSession hands errors
 * to its caller.
 */
#include "service/session_service.h"

#include "auth/auth_notifier.h"
#include "net/http_client.h"
#include "root/provider_container.h"
#include "templates/json_reading.h"
#include "twk/common/log_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSessionService, "twk.sessions.service")

namespace twk::sessions {

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// C++ has no stack trace to print; the operation's place stands in for it.
QString trace(const char *where)
{
    // The leading line break puts the place on a line of its own after the message it is appended
    // to.
    return QStringLiteral("\n    at twk::sessions::") + QLatin1String(where);
}

QUrl serviceUrl(const root::ProviderContainer &container, const QString &path)
{
    // Plain joining, so `path` must bring its own leading slash and arrive already encoded. A base
    // ending in "/api" keeps that part: "/sessions/stop" gives ".../api/sessions/stop", whereas
    // QUrl::resolved() would replace it.
    return QUrl(container.config().sessionBaseUrl.toString() + path);
}

// Signed in: authenticated and holding a token.
std::optional<QString> signedInToken(const root::ProviderContainer &container)
{
    const auth::AuthState &state = container.auth()->state();
    // The token is optional independently of the status, so both are tested; callers dereference
    // the result once it is set.
    if (state.status != auth::AuthStatus::Authenticated || !state.token)
        return std::nullopt;
    return state.token;
}

Error notAuthenticated()
{
    return Error::program(QStringLiteral("User is not authenticated."));
}

// A 200 reply with a body is a JSON object; anything else is no value.
Result<std::optional<QJsonObject>> objectOf(const net::HttpResponse &r)
{
    // Tested before decoding, so a blank body is not reported as malformed JSON. A 200 reply
    // holding "[]" does get decoded, and fails below as the wrong type.
    if (r.status != 200 || r.body.trimmed().isEmpty())
        return std::optional<QJsonObject>();
    const Result<QJsonValue> decoded = json::decode(r.body);
    if (!decoded.ok())
        return decoded.error();
    if (!decoded.value().isObject())
        return json::typeError(decoded.value(), "Map<String, dynamic>", nullptr);
    return std::optional<QJsonObject>(decoded.value().toObject());
}

// "focusSessionId": a text, none when absent or null; anything else fails.
Result<std::optional<QString>> sessionIdOf(const QJsonObject &o)
{
    const QJsonValue id = o.value(QLatin1String("focusSessionId"));
    // QJsonObject::value() gives Undefined for a missing key and Null for an explicit null, hence
    // the two tests.
    if (id.isUndefined() || id.isNull())
        return std::optional<QString>();
    if (!id.isString())
        return json::typeError(id, "String?", "focusSessionId");
    return std::optional<QString>(id.toString());
}

Task<net::HttpResponse> get(root::ProviderContainer &c, const QString &path, const QString &token, QObject *context)
{
    return net::HttpClient(c.network())
        .send("GET", serviceUrl(c, path), Headers {{"twktoken", token.toUtf8()}}, {}, context);
}

// The two queries that give an identifier and never fail.
Task<std::optional<QString>> queryId(
    root::ProviderContainer &c, const QString &path, const QString &failureLine, const char *where, QObject *context)
{
    // Looks at the token alone, not at the status as signedInToken does. Without one, no request
    // is sent and the task is ready at once.
    const std::optional<QString> token = c.auth()->state().token;
    if (!token)
        return Task<std::optional<QString>>::ready(std::optional<QString>());
    // `then` receives the whole Result, failures included, which lets a network error end here as
    // none. The `andThen` steps elsewhere take only a successful reply.
    return get(c, path, *token, context)
        .then(context, [failureLine, where](Result<net::HttpResponse> r) -> std::optional<QString> {
            // Starts as a successful "none" and stays so when the reply carries no object. A 404
            // therefore gives none without a log line; only real errors reach the warning below.
            Result<std::optional<QString>> id = std::optional<QString>();
            if (!r.ok()) {
                id = r.error();
            } else {
                const Result<std::optional<QJsonObject>> body = objectOf(r.value());
                if (!body.ok())
                    id = body.error();
                else if (body.value())
                    id = sessionIdOf(*body.value());
            }
            if (!id.ok()) {
                qCWarning(lcSessionService).noquote() << failureLine + id.error().textForm() + trace(where);
                return std::nullopt;
            }
            return id.value();
        });
}

} // namespace

Result<LiveSession> LiveSession::fromJson(const QJsonObject &o)
{
    const QJsonValue id = o.value(QLatin1String("focusSessionId"));
    const QJsonValue intent = o.value(QLatin1String("intent"));
    const QJsonValue start = o.value(QLatin1String("startTime"));
    // isString() is false for a missing key, for null and for any other type, so this one test
    // covers them all.
    if (!id.isString() || !intent.isString() || !start.isString())
        return Error::program(QStringLiteral("A live session needs focusSessionId, intent and startTime as texts"));
    // QDateTime reports unreadable text only by being invalid, so this must be checked before
    // remainingAt does arithmetic with the value.
    QDateTime startTime = QDateTime::fromString(start.toString(), Qt::ISODateWithMs);
    if (!startTime.isValid())
        return Error::program(QStringLiteral("Invalid date format: ") + start.toString());
    Result<FocusDuration> duration = FocusDuration::fromContainer(o);
    if (!duration.ok())
        return duration.error();
    LiveSession live {id.toString(), intent.toString(), startTime, duration.value(), std::nullopt};
    // Optional: without it the session cannot be asked back of the daemon.
    const QJsonValue templateId = o.value(QLatin1String("focusSessionTemplateId"));
    // A missing, empty or mistyped template id leaves `templateId` unset instead of failing the
    // session, whose other fields are still usable.
    if (templateId.isString() && !templateId.toString().isEmpty())
        live.templateId = templateId.toString();
    return live;
}

std::chrono::microseconds LiveSession::remainingAt(const QDateTime &now) const
{
    // Must come first, because the minutes are dereferenced below. Zero also comes back at the
    // exact end of a limited session, so callers have to ask isUnlimited() to tell the two apart.
    if (duration.isUnlimited())
        return std::chrono::microseconds(0);
    // A start at 10:00 with 25 minutes adds 1500 seconds and ends at 10:25. At 10:20 this gives
    // 300,000 ms, returned as 300,000,000 µs; at 10:26 it gives minus one minute.
    const QDateTime end = startTime.addSecs(*duration.minutes() * 60);
    return std::chrono::milliseconds(now.msecsTo(end));
}

// The container is the QObject parent, so it deletes this object along with itself.
SessionApi::SessionApi(root::ProviderContainer &container)
    : QObject(&container)
    , container_(container)
{ }

Task<Done> SessionApi::stopSession()
{
    const std::optional<QString> token = signedInToken(container_);
    if (!token)
        return Task<Done>::failed(notAuthenticated());
    // HTTP header names ignore case, so "TWKTOKEN" here and "twktoken" in the other calls name the
    // same header.
    return net::HttpClient(container_.network())
        .send("GET", serviceUrl(container_, QStringLiteral("/sessions/stop")),
            Headers {{"Content-Type", "application/json"}, {"TWKTOKEN", token->toUtf8()}}, {}, this)
        .andThen(this, [](net::HttpResponse r) -> Result<Done> {
            // Network errors bypass this step and reach the caller unchanged; only the status is
            // judged here, and the body is ignored.
            if (r.status != 200)
                return Error::program(QStringLiteral("Failed to stop focus session: %1").arg(r.status));
            return Done {};
        });
}

SessionRatingApi::SessionRatingApi(root::ProviderContainer &container)
    : QObject(&container)
    , container_(container)
{ }

// The id "ab/c" with rating 4 is posted to "/sessions/rate/ab%2Fc/4", so the id stays a single
// path segment.
Task<Done> SessionRatingApi::rateSession(const QString &sessionId, int rating, const std::optional<QString> &feedback)
{
    const std::optional<QString> token = signedInToken(container_);
    if (!token)
        return Task<Done>::failed(notAuthenticated());
    // The identifier goes into the path as it is; the service's own ids are
    // UUIDs. Percent-encoding keeps any other text from changing the path.
    const QUrl url = serviceUrl(container_,
        QStringLiteral("/sessions/rate/") + QString::fromLatin1(QUrl::toPercentEncoding(sessionId)) + QLatin1Char('/') +
            QString::number(rating));
    // Stays empty without feedback, rather than sending a null field. An empty but present text
    // still counts as feedback and is sent as {"feedback":""}.
    QByteArray body;
    if (feedback)
        body = QJsonDocument(QJsonObject {{QStringLiteral("feedback"), *feedback}}).toJson(QJsonDocument::Compact);
    return net::HttpClient(container_.network())
        .send("POST", url, Headers {{"Content-Type", "application/json"}, {"twktoken", token->toUtf8()}}, body, this)
        .andThen(this, [](net::HttpResponse r) -> Result<Done> {
            if (r.status != 200)
                return Error::program(QStringLiteral("Failed to rate session: %1").arg(r.status));
            // noquote() turns off Qt's own escaping, so the service's text goes through
            // escapeForLog first.
            qCInfo(lcSessionService).noquote() << QString::fromStdString(common::escapeForLog(r.text().toStdString()));
            return Done {};
        });
}

Task<Done> SessionRatingApi::submitRating(const QString &sessionId, int rating, const std::optional<QString> &feedback)
{
    // Written before the sign-in check, so the line shows an attempt and not a success. Feedback
    // is filled in last, so a "%1" typed by the user is not taken as a placeholder.
    qCInfo(lcSessionService).noquote() << QStringLiteral("Submitting rating: %1, feedback: %2")
                                              .arg(rating)
                                              .arg(feedback ? QString::fromStdString(
                                                                  common::escapeForLog(feedback->toStdString()))
                                                            : QStringLiteral("null"));
    return rateSession(sessionId, rating, feedback);
}

// Asks the same endpoint as fetchLiveSession but reads only the identifier, so a reply with an
// unreadable start time still gives its id here.
Task<std::optional<QString>> fetchActiveSessionId(root::ProviderContainer &container, QObject *context)
{
    return queryId(container, QStringLiteral("/sessions/status"),
        QStringLiteral("Failed to fetch active focusSessionId: "), "fetchActiveSessionId", context);
}

Task<std::optional<QString>> fetchLastUnratedSessionId(root::ProviderContainer &container, QObject *context)
{
    // Failures are logged under the place "promptLastUnratedSession", not under this function's
    // name; search the log for that.
    return queryId(container, QStringLiteral("/sessions/unrated/last"),
        QStringLiteral("Unrated-session check failed: "), "promptLastUnratedSession", context);
}

Task<std::optional<LiveSession>> fetchLiveSession(
    root::ProviderContainer &container, const QString &token, QObject *context)
{
    // Uses the token passed in and does not consult the auth state.
    return get(container, QStringLiteral("/sessions/status"), token, context)
        .andThen(context, [](net::HttpResponse r) -> Result<std::optional<LiveSession>> {
            const Result<std::optional<QJsonObject>> body = objectOf(r);
            if (!body.ok())
                return body.error();
            if (!body.value())
                return std::optional<LiveSession>();
            // Once there is an object it must be complete: a missing field is an error for the
            // caller, not "no live session".
            Result<LiveSession> live = LiveSession::fromJson(*body.value());
            if (!live.ok())
                return live.error();
            return std::optional<LiveSession>(live.value());
        });
}

} // namespace twk::sessions
