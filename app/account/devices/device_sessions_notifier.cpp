#include "devices/device_sessions_notifier.h"

#include "auth/auth_notifier.h"
#include "net/http_client.h"
#include "root/provider_container.h"
#include "services/elevation_controller.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcDevices, "twk.account.devices")

namespace twk::account {

namespace {

const QByteArray kTokenHeader = QByteArrayLiteral("twktoken");
const QByteArray kElevationHeader = QByteArrayLiteral("TWK-ELEVATION");

QUrl sessionsUrl(const root::ProviderContainer &container, const QString &path)
{
    return QUrl(container.config().apiBaseUrl.toString(QUrl::StripTrailingSlash) +
        QStringLiteral("/auth/user/sessions") + path);
}

} // namespace

DeviceSessionsNotifier::DeviceSessionsNotifier(root::ProviderContainer &container, std::optional<QString> sessionToken,
    std::optional<QString> elevationToken, Seams seams, QObject *parent)
    : QObject(parent)
    , container_(container)
    , sessionToken_(std::move(sessionToken))
    , elevationToken_(std::move(elevationToken))
    , seams_(std::move(seams))
{ }

void DeviceSessionsNotifier::setState(DeviceSessionsValue next)
{
    state_ = std::move(next);
    emit stateChanged();
}

void DeviceSessionsNotifier::build()
{
    if (!sessionToken_) {
        setState(DeviceSessionsValue::failed(Error::program(QStringLiteral("Not logged in"))));
        return;
    }
    setState(DeviceSessionsValue::loading());
    loadDeviceSessions().then(this, [this](Result<QList<DeviceSession>> r) {
        if (!r.ok())
            qCWarning(lcDevices).noquote() << "Loading the signed-in devices failed: " + r.error().textForm();
        setState(DeviceSessionsValue::fromResult(std::move(r)));
    });
}

Task<QList<DeviceSession>> DeviceSessionsNotifier::loadDeviceSessions()
{
    QList<QPair<QByteArray, QByteArray>> headers {{kTokenHeader, sessionToken_->toUtf8()}};
    if (elevationToken_)
        headers.append({kElevationHeader, elevationToken_->toUtf8()});
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    const QUrl url = sessionsUrl(container_, {});
    Promise<QList<DeviceSession>> promise;
    async::RetryOptions options;
    options.timer = seams_.retryTimer;
    options.random = seams_.retryRandom;
    QPointer<DeviceSessionsNotifier> self(this);
    async::retryWithBackoff<QList<DeviceSession>>(
        [self, url, headers](Completion<QList<DeviceSession>> done) {
            if (!self)
                return done(Error::system(QStringLiteral("The device list is gone")));
            net::HttpClient(self->container_.network())
                .send("GET", url, headers, {}, self.data(), self->seams_.timeout)
                .then(self.data(), [done](Result<net::HttpResponse> r) {
                    if (!r.ok())
                        return done(r.error());
                    if (r.value().status != 200)
                        return done(Error::program(QStringLiteral("Failed: %1").arg(r.value().status)));
                    done(DeviceSession::listFromBody(r.value().body));
                });
        },
        promise.completion(), std::move(options));
    return promise.task();
}

Task<DiscardOutcome> DeviceSessionsNotifier::discardDeviceSession(const QString &sessionId)
{
    if (!sessionToken_ || !elevationToken_)
        return Task<DiscardOutcome>::failed(Error::program(QStringLiteral("Editing is locked: unlock it first")));
    QUrl url = sessionsUrl(container_, QStringLiteral("/discard"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("session"), QString::fromLatin1(QUrl::toPercentEncoding(sessionId)));
    url.setQuery(query);
    const QList<QPair<QByteArray, QByteArray>> headers {{kTokenHeader, sessionToken_->toUtf8()},
        {kElevationHeader, elevationToken_->toUtf8()},
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    return net::HttpClient(container_.network())
        .send("DELETE", url, headers, {}, this, seams_.timeout)
        .andThen(this, [this, sessionId](const net::HttpResponse &r) {
            if (r.status == 200) {
                QList<DeviceSession> rest = state_.hasData() ? state_.value() : QList<DeviceSession>();
                rest.removeIf([&](const DeviceSession &s) { return s.sessionId == sessionId; });
                setState(DeviceSessionsValue::data(rest));
            }
            DiscardOutcome out;
            out.ok = r.status == 200;
            if (!r.body.isEmpty())
                out.body = r.text();
            return out;
        });
}

DeviceSessionsProvider::DeviceSessionsProvider(root::ProviderContainer &container)
    : QObject(&container)
    , container_(container)
{
    // The elevation provider is itself rebuilt on every sign-in change, so this
    // one signal covers both.
    connect(
        container_.read<ElevationProvider>(), &ElevationProvider::stateChanged, this, &DeviceSessionsProvider::rebuild);
    rebuild();
}

void DeviceSessionsProvider::setSeams(DeviceSessionsNotifier::Seams seams)
{
    seams_ = std::move(seams);
    rebuild();
}

void DeviceSessionsProvider::rebuild()
{
    if (notifier_) {
        notifier_->disconnect(this);
        notifier_->deleteLater();
    }
    notifier_ = new DeviceSessionsNotifier(container_, container_.auth()->state().token,
        container_.read<ElevationProvider>()->controller()->heldToken(), seams_, this);
    connect(notifier_, &DeviceSessionsNotifier::stateChanged, this, &DeviceSessionsProvider::changed);
    notifier_->build();
    emit changed();
}

} // namespace twk::account
