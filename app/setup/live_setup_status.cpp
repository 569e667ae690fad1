#include "live_setup_status.h"

#include "twk/common/daemon_locations.h"

#include "channels/extensions_channel.h"
#include "daemon/daemon_request.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSetupStatus, "twk.setup.status")

namespace twk::setup {

namespace {

bool isTrue(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    return v.typeId() == QMetaType::Bool && v.toBool();
}

} // namespace

QUrl LiveSetupStatus::daemonUrlFromEnvironment()
{
    return QUrl(QString::fromStdString(common::daemonWebSocketUrl()));
}

LiveSetupStatus::LiveSetupStatus(
    channels::ChannelMessenger *messenger, QUrl daemonUrl, int probeTimeoutMs, QObject *parent)
    : QObject(parent)
    , messenger_(messenger)
    , daemonUrl_(std::move(daemonUrl))
    , probeTimeoutMs_(probeTimeoutMs)
{ }

void LiveSetupStatus::fetchSetupStatus(std::function<void(HostSetupFlags)> done)
{
    channels::ExtensionsChannel(messenger_.data()).checkSetupStatus(this, [done](const channels::ChannelResult &r) {
        HostSetupFlags flags;
        if (r.isNotImplemented())
            return done(flags); // a host without the handler: nothing set up, nothing to report
        if (r.isError()) {
            const QString message = r.error().message.isNull() ? QStringLiteral("null") : r.error().message;
            qCDebug(lcSetupStatus).noquote() << QStringLiteral("checkSetupStatus failed: ") + message;
            return done(flags);
        }
        const QVariant &value = r.value();
        if (value.isNull())
            return done(flags);
        if (value.typeId() != QMetaType::QVariantMap) {
            qCDebug(lcSetupStatus).noquote()
                << QStringLiteral("checkSetupStatus unexpected error: reply is not a map but ") + value.typeName();
            return done(flags);
        }
        const QVariantMap map = value.toMap();
        flags.networkExtensionEnabled = isTrue(map, QStringLiteral("networkExtensionEnabled"));
        flags.rootCAInstalled = isTrue(map, QStringLiteral("rootCAInstalled"));
        flags.daemonEnabled = isTrue(map, QStringLiteral("daemonEnabled"));
        const QVariant mechanism = map.value(QStringLiteral("captureMechanism"));
        if (mechanism.typeId() == QMetaType::QString)
            flags.captureMechanism = common::captureMechanismFromWord(mechanism.toString().toStdString());
        const QVariant reason = map.value(QStringLiteral("captureMechanismReason"));
        if (flags.captureMechanism == common::CaptureMechanism::None && reason.typeId() == QMetaType::QString)
            flags.captureMechanismReason = reason.toString();
        done(flags);
    });
}

void LiveSetupStatus::probeDaemonSocket(std::function<void(bool)> done)
{
    // One connection per probe: opened, closed again, nothing sent or read.
    const std::chrono::milliseconds bound {probeTimeoutMs_};
    daemonlink::probeDaemon(this, daemonUrl_, {bound, bound}).then(this, [done](Result<bool> answered) {
        done(answered.ok() && answered.value());
    });
}

void LiveSetupStatus::readLiveSetupStatus(std::function<void(SetupStatus)> done)
{
    QPointer<LiveSetupStatus> self(this);
    fetchSetupStatus([self, done](HostSetupFlags flags) {
        const auto status = [flags](bool daemon) {
            return SetupStatus(flags.networkExtensionEnabled, flags.rootCAInstalled, daemon)
                .withCapture(flags.captureMechanism, flags.captureMechanismReason);
        };
        if (!flags.daemonEnabled || !self)
            return done(status(false));
        self->probeDaemonSocket([status, done](bool answered) { done(status(answered)); });
    });
}

} // namespace twk::setup
