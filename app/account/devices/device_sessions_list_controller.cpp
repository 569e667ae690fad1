#include "devices/device_sessions_list_controller.h"

#include "devices/device_sessions_notifier.h"
#include "root/provider_container.h"
#include "services/elevation_controller.h"
#include "text/relative_time.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDevices)

namespace twk::account {

DeviceSessionsListController::DeviceSessionsListController(QObject *parent)
    : root::ScreenController(parent)
{ }

void DeviceSessionsListController::onServicesChanged(const root::ScreenServices &previous)
{
    Q_UNUSED(previous);
    follow();
}

void DeviceSessionsListController::follow()
{
    root::ProviderContainer *container = scopeContainer();
    DeviceSessionsProvider *devices = container ? container->read<DeviceSessionsProvider>() : nullptr;
    ElevationProvider *elevation = container ? container->read<ElevationProvider>() : nullptr;
    if (devices != devices_) {
        disconnect(devicesConnection_);
        devices_ = devices;
        if (devices_)
            devicesConnection_ =
                connect(devices_, &DeviceSessionsProvider::changed, this, &DeviceSessionsListController::changed);
    }
    if (elevation != elevation_) {
        disconnect(elevationConnection_);
        elevation_ = elevation;
        if (elevation_)
            elevationConnection_ =
                connect(elevation_, &ElevationProvider::elevatedChanged, this, &DeviceSessionsListController::changed);
    }
    emit changed();
}

bool DeviceSessionsListController::loading() const
{
    return devices_ && devices_->notifier()->state().isLoading();
}

bool DeviceSessionsListController::failed() const
{
    return !devices_ || devices_->notifier()->state().hasError();
}

bool DeviceSessionsListController::elevated() const
{
    return elevation_ && elevation_->elevated();
}

QVariantMap DeviceSessionsListController::rowFor(
    const DeviceSession &session, const std::optional<QString> &sessionToken, const QDateTime &now)
{
    const QString when = relativeTimePhrase(double(session.createdAt.msecsTo(now)) / 1000);
    return {
        {QStringLiteral("sessionId"), session.sessionId},
        {QStringLiteral("location"), formatDeviceLocation(session).value_or(tr("Unknown location"))},
        {QStringLiteral("ip"), session.ip},
        {QStringLiteral("detail"), session.ip + QStringLiteral("  ·  ") + when},
        {QStringLiteral("countryCode"), session.geoCountryCode.value_or(QString())},
        {QStringLiteral("current"), sessionToken.has_value() && session.sessionId == *sessionToken},
    };
}

QVariantList DeviceSessionsListController::rows() const
{
    QVariantList out;
    if (!devices_ || !devices_->notifier()->state().hasData())
        return out;
    const std::optional<QString> token = auth() ? auth()->state().token : std::nullopt;
    const QDateTime now = QDateTime::currentDateTime();
    for (const DeviceSession &session : devices_->notifier()->state().value())
        out.append(rowFor(session, token, now));
    return out;
}

void DeviceSessionsListController::discard(const QString &sessionId)
{
    if (!devices_)
        return;
    devices_->notifier()->discardDeviceSession(sessionId).then(this, [this](Result<DiscardOutcome> r) {
        if (!r.ok()) {
            qCWarning(lcDevices).noquote() << r.error().textForm();
            return;
        }
        emit discardFinished(r.value().ok,
            r.value().ok ? tr("Session discarded.") : tr("Failed: ") + r.value().body.value_or(QString()));
    });
}

} // namespace twk::account
