/*
 * Turns calls for loading, changing, deleting and creating session templates into HTTP requests
 * and turns the replies into typed results. Each public call builds its headers and URL, then goes
 * either through sendRetried, for the two list reads, or straight to send, for the calls that
 * change something. A continuation then maps a transport error, a status other than 200 or a
 * readable body to a Result, and logged writes down a failure before the caller sees it. The token
 * and base URL come from the container at the time of each call, so nothing about the session is
 * cached here.
 */
#include "templates/template_api.h"

#include "auth/auth_notifier.h"
#include "root/provider_container.h"
#include "templates/json_reading.h"
#include "twk/common/log_text.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcTemplateApi, "twk.sessions.templates")

namespace twk::sessions {

namespace {

const QByteArray kTokenHeader = QByteArrayLiteral("twktoken");
const QByteArray kContentType = QByteArrayLiteral("Content-Type");
const QByteArray kJson = QByteArrayLiteral("application/json");

// What the user reads when a reply could not be read; the log gets what was wrong with it.
const QString kHistoryUnreadable =
    QStringLiteral("Your session history could not be read. Try again, or sign out and back in.");
const QString kCreatedUnreadable =
    QStringLiteral("The server's answer could not be read. Try again, or sign out and back in.");

Error notAuthenticated()
{
    return Error::program(QStringLiteral("User is not authenticated."));
}

// "<prefix><status> - <body>", the body decoded by its charset (Latin-1 without one).
Error statusError(const char *prefix, const net::HttpResponse &r)
{
    // With the prefix "Failed to load page: ", status 503 and body "busy" this reads "Failed to
    // load page: 503 - busy".
    return Error::program(QLatin1String(prefix) + QString::number(r.status) + QStringLiteral(" - ") + r.text());
}

// The log statements here use noquote(), which turns off QDebug's own escaping, so server text and
// template ids have to be escaped before they are streamed.
QString forLog(const QString &text)
{
    return QString::fromStdString(common::escapeForLog(text.toStdString()));
}

// Expects a reply whose status was already checked: it looks at the body alone, so an error page
// would be reported as a decoding failure.
Result<QList<SessionTemplate>> templatesOf(const net::HttpResponse &r)
{
    const Result<QJsonValue> decoded = json::decode(r.body);
    if (!decoded.ok())
        return decoded.error();
    return SessionTemplate::listFromJson(decoded.value());
}

// Logs a failure on its way to the caller.
template<class T> Result<T> logged(Result<T> r, const char *operation)
{
    // The result is handed on unchanged either way; this only observes it, so it can wrap the
    // final return of a continuation.
    if (!r.ok())
        qCWarning(lcTemplateApi).noquote()
            << QLatin1String(operation) + QStringLiteral(" failed: ") + forLog(r.error().logForm());
    return r;
}

} // namespace

// As a QObject child of the container the client is deleted with it, which is why a plain
// reference to the container is enough.
TemplateApi::TemplateApi(root::ProviderContainer &container)
    : QObject(&container)
    , container_(container)
{ }

// sendRetried copies both seams into its options on each call, so a change affects later calls and
// not retries already under way.
void TemplateApi::setRetrySeams(async::RetryTimer timer, async::RetryRandom random)
{
    retryTimer_ = std::move(timer);
    retryRandom_ = std::move(random);
}

void TemplateApi::setTimeouts(std::chrono::milliseconds recent, std::chrono::milliseconds page)
{
    recentTimeout_ = recent;
    pageTimeout_ = page;
}

// The path must bring its own leading "/" or "?" and be percent-encoded already. A base ending in
// "/api/" with "?page=0&size=20" gives "/api/focus-session-templates?page=0&size=20", because the
// trailing slash is stripped first.
QUrl TemplateApi::url(const QString &path) const
{
    return QUrl(container_.config().apiBaseUrl.toString(QUrl::StripTrailingSlash) +
        QStringLiteral("/focus-session-templates") + path);
}

// Both conditions count: an authenticated state without a token is treated as not signed in.
std::optional<QString> TemplateApi::signedInToken() const
{
    const auth::AuthState &state = container_.auth()->state();
    if (state.status != auth::AuthStatus::Authenticated || !state.token)
        return std::nullopt;
    return state.token;
}

// Unlike signedInToken this ignores the status, so a token held in any other state is sent as
// well.
QByteArray TemplateApi::tokenAsText() const
{
    // The history is reachable only when signed in; without a token the header is empty.
    return container_.auth()->state().token.value_or(QString()).toUtf8();
}

Task<net::HttpResponse> TemplateApi::send(const QByteArray &verb, const QUrl &url, const Headers &headers,
    const QByteArray &body, std::optional<std::chrono::milliseconds> timeout)
{
    const net::HttpClient client(container_.network());
    if (!timeout)
        return client.send(verb, url, headers, body, this);
    // Without a time-out the shorter overload is used, which leaves the matter to HttpClient.
    return client.send(verb, url, headers, body, this, *timeout);
}

// Headers and time-out are captured by value: every attempt of one call carries the same token and
// gets the full time-out afresh.
Task<net::HttpResponse> TemplateApi::sendRetried(
    const QUrl &url, const Headers &headers, std::chrono::milliseconds timeout)
{
    Promise<net::HttpResponse> promise;
    async::RetryOptions options;
    options.maxDelay = kRetryMaxDelay;
    options.timer = retryTimer_;
    options.random = retryRandom_;
    // The path is copied because the callback runs after this function has returned. QUrl::path()
    // leaves out the query, so the log line does not tell which page was asked for.
    options.onRetry = [path = url.path()](int attempt, const Error &error) {
        qCInfo(lcTemplateApi).noquote() << QStringLiteral("Attempt %1 of GET %2 failed, retrying: %3")
                                               .arg(attempt)
                                               .arg(forLog(path), forLog(error.logForm()));
    };
    // An attempt may start from the retry timer after the client was destroyed; the QPointer is
    // null by then, and the attempt ends with an error instead of touching the dead object.
    QPointer<TemplateApi> self(this);
    async::retryWithBackoff<net::HttpResponse>(
        [self, url, headers, timeout](Completion<net::HttpResponse> done) {
            if (!self)
                return done(Error::system(QStringLiteral("The template client is gone")));
            self->send("GET", url, headers, {}, timeout).then(self.data(), [done](Result<net::HttpResponse> r) {
                done(std::move(r));
            });
        },
        promise.completion(), std::move(options));
    return promise.task();
}

Task<QList<RecentTemplate>> TemplateApi::loadRecentTemplates()
{
    const std::optional<QString> token = signedInToken();
    if (!token)
        return Task<QList<RecentTemplate>>::failed(notAuthenticated());
    const Headers headers {{kTokenHeader, token->toUtf8()}, {kContentType, kJson}};
    // Only the first page is requested, so the sort below orders those entries and not the whole
    // history.
    return sendRetried(url(QStringLiteral("?page=0&size=%1").arg(kPageSize)), headers, recentTimeout_)
        .then(this, [](Result<net::HttpResponse> sent) -> Result<QList<RecentTemplate>> {
            // Starts as a successful empty list, so a 200 reply with no templates is a success and
            // not an error.
            Result<QList<RecentTemplate>> out = QList<RecentTemplate>();
            if (!sent.ok()) {
                out = sent.error();
            } else if (sent.value().status != 200) {
                out = statusError("Failed to load session history: ", sent.value());
            } else {
                const Result<QList<SessionTemplate>> templates =
                    json::toldAs(templatesOf(sent.value()), kHistoryUnreadable);
                if (!templates.ok()) {
                    out = templates.error();
                } else {
                    for (const SessionTemplate &t : templates.value())
                        out.value().append(RecentTemplate::from(t));
                    RecentTemplate::sortNewestFirst(out.value());
                }
            }
            return logged(std::move(out), "Loading the recent templates");
        });
}

// The page number goes into the query unchecked, and the templates keep the order in which the
// server sent them.
Task<QList<SessionTemplate>> TemplateApi::fetchPage(int page)
{
    const Headers headers {{kTokenHeader, tokenAsText()}, {kContentType, kJson}};
    return sendRetried(url(QStringLiteral("?page=%1&size=%2").arg(page).arg(kPageSize)), headers, pageTimeout_)
        .then(this, [](Result<net::HttpResponse> sent) -> Result<QList<SessionTemplate>> {
            Result<QList<SessionTemplate>> out = QList<SessionTemplate>();
            if (!sent.ok())
                out = sent.error();
            else if (sent.value().status != 200)
                out = statusError("Failed to load page: ", sent.value());
            else
                out = json::toldAs(templatesOf(sent.value()), kHistoryUnreadable);
            return logged(std::move(out), "Loading a history page");
        });
}

Task<Done> TemplateApi::updateTemplateDuration(const QString &templateId, const FocusDuration &duration)
{
    const std::optional<QString> token = signedInToken();
    if (!token)
        return Task<Done>::failed(notAuthenticated());
    qCDebug(lcTemplateApi).noquote() << "Updating the duration of template" << forLog(templateId);
    const Headers headers {{kContentType, kJson}, {kTokenHeader, token->toUtf8()}};
    // Encoding keeps the id a single path segment: "a/b" becomes "/a%2Fb" instead of adding a
    // level to the URL.
    const QString path = QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(templateId));
    // Goes through send directly, so a failed change is reported after one attempt and not
    // repeated.
    return send("PATCH", url(path), headers, duration.toJsonText(), std::nullopt)
        .then(this, [](Result<net::HttpResponse> sent) -> Result<Done> {
            Result<Done> out = Done {};
            if (!sent.ok())
                out = sent.error();
            else if (sent.value().status != 200)
                out = statusError("Failed to update template duration: ", sent.value());
            return logged(std::move(out), "Updating a template's duration");
        });
}

Task<Done> TemplateApi::deleteTemplate(const QString &templateId)
{
    qCDebug(lcTemplateApi).noquote() << "Deleting template" << forLog(templateId);
    const Headers headers {{kTokenHeader, tokenAsText()}, {kContentType, kJson}};
    const QString path = QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(templateId));
    return send("DELETE", url(path), headers, {}, std::nullopt)
        .then(this, [](Result<net::HttpResponse> sent) -> Result<Done> {
            // The body of a 200 reply is not read. Any other status is a failure, 204 and 404
            // included.
            Result<Done> out = Done {};
            if (!sent.ok())
                out = sent.error();
            else if (sent.value().status != 200)
                out = statusError("Failed to delete template: ", sent.value());
            return logged(std::move(out), "Deleting a template");
        });
}

// The lists share one type but stand in a different order than in createFromTemplate, where
// boundaryTypes comes before comfortExceptions; swapped arguments would still compile.
QByteArray TemplateApi::createBody(const QStringList &activityModes, const std::optional<QString> &studyField,
    const QStringList &comfortExceptions, const QStringList &boundaryTypes, const QStringList &hardAllowUrls,
    const QStringList &hardBlockUrls, const FocusDuration &duration)
{
    // QJsonObject sorts its keys; the backend's order is written by hand.
    QByteArray body = "{\"activityModes\":" + json::array(activityModes);
    // Absent and empty differ: no value drops the key, while an empty text is still written.
    if (studyField)
        body += ",\"studyField\":" + json::quoted(*studyField);
    // An empty list drops this key, whereas the other lists are written even when empty. With no
    // study field and no exceptions the keys are activityModes, boundaryTypes, hardAllowUrls,
    // hardBlockUrls and duration.
    if (!comfortExceptions.isEmpty())
        body += ",\"comfortExceptions\":" + json::array(comfortExceptions);
    body += ",\"boundaryTypes\":" + json::array(boundaryTypes);
    body += ",\"hardAllowUrls\":" + json::array(hardAllowUrls);
    body += ",\"hardBlockUrls\":" + json::array(hardBlockUrls);
    // The duration is spliced in as it stands, so toJsonText must yield a complete JSON value; the
    // same text forms the whole PATCH body.
    body += ",\"duration\":" + duration.toJsonText() + "}";
    return body;
}

Task<NegotiationResponse> TemplateApi::createFromTemplate(const QStringList &activityModes,
    const QStringList &boundaryTypes, const QStringList &comfortExceptions, const QStringList &hardAllowUrls,
    const QStringList &hardBlockUrls, int hours, int minutes, bool unlimited, const std::optional<QString> &studyField)
{
    const std::optional<QString> token = signedInToken();
    if (!token)
        return Task<NegotiationResponse>::failed(notAuthenticated());
    // Checked after the sign-in, so a signed-out caller with an invalid duration is told about the
    // sign-in.
    const Result<FocusDuration> duration = FocusDuration::fromHoursMinutes(hours, minutes, unlimited);
    if (!duration.ok())
        return Task<NegotiationResponse>::failed(duration.error());
    const QByteArray body = createBody(
        activityModes, studyField, comfortExceptions, boundaryTypes, hardAllowUrls, hardBlockUrls, duration.value());
    const Headers headers {{kContentType, kJson}, {kTokenHeader, token->toUtf8()}};
    return send("POST", url(QStringLiteral("/new/from-template")), headers, body, std::nullopt)
        .then(this, [](Result<net::HttpResponse> sent) -> Result<NegotiationResponse> {
            // Gathers the early returns in one place, so that each outcome passes through toldAs
            // and logged once. It runs at once inside the continuation, which makes the capture by
            // reference valid.
            const auto parse = [&]() -> Result<NegotiationResponse> {
                if (!sent.ok())
                    return sent.error();
                // Gives the status alone; the reply's body is left out here, unlike in
                // statusError.
                if (sent.value().status != 200)
                    return Error::program(QStringLiteral("Failed to create focus session from template: ") +
                        QString::number(sent.value().status));
                const Result<QJsonValue> decoded = json::decode(sent.value().body);
                if (!decoded.ok())
                    return decoded.error();
                // toObject() on anything but an object returns an empty one, so without this check
                // a wrong type would surface as missing keys.
                if (!decoded.value().isObject())
                    return json::wrongType(decoded.value(), "an object", nullptr);
                return NegotiationResponse::fromJson(decoded.value().toObject());
            };
            // toldAs receives the transport and status errors too, while the list calls hand it
            // only the outcome of reading the body.
            return logged(json::toldAs(parse(), kCreatedUnreadable), "Creating a template");
        });
}

} // namespace twk::sessions
