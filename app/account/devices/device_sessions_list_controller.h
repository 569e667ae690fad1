#pragma once

#include "devices/device_session.h"
#include "root/screen_controller.h"

#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace twk::account {

class DeviceSessionsProvider;
class ElevationProvider;

// The account page's device list: the rows of `deviceSessionsProvider`, the
// this-device marker, and discarding another device while elevated.
class DeviceSessionsListController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool elevated READ elevated NOTIFY changed)
public:
    explicit DeviceSessionsListController(QObject *parent = nullptr);

    bool loading() const;
    bool failed() const;
    QVariantList rows() const;
    bool elevated() const;

    // What one row shows: sessionId, location, detail ("ip  ·  when"),
    // countryCode, current (its sessionId is this device's session token).
    static QVariantMap rowFor(
        const DeviceSession &session, const std::optional<QString> &sessionToken, const QDateTime &now);

    // Discards the device; discardFinished() tells the snack bar's text, and
    // nothing comes when the call failed before a reply (logged).
    Q_INVOKABLE void discard(const QString &sessionId);

signals:
    void changed();
    void discardFinished(bool ok, const QString &message);

protected:
    void onServicesChanged(const root::ScreenServices &previous) override;

private:
    void follow();

    QPointer<DeviceSessionsProvider> devices_;
    QPointer<ElevationProvider> elevation_;
    QMetaObject::Connection devicesConnection_;
    QMetaObject::Connection elevationConnection_;
};

} // namespace twk::account
