#pragma once

#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The phases of the set-up wizard's two steps that wait on the host, and which
// network-extension card applies. Members keep their lower-case names; QML
// reads the derived flags and texts of SetupController instead of the members.
namespace twk::setup {

namespace NetworkExtensionInstallPhaseNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(NetworkExtensionInstallPhase)
enum class NetworkExtensionInstallPhase { idle, installing, awaitingEnable, success, failed };
Q_ENUM_NS(NetworkExtensionInstallPhase)
} // namespace NetworkExtensionInstallPhaseNs
using NetworkExtensionInstallPhaseNs::NetworkExtensionInstallPhase;

namespace NetworkExtensionVariantNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(NetworkExtensionVariant)
// install: never approved, the step activates it; reEnable: approved but
// switched off, the step sends the user to the settings.
enum class NetworkExtensionVariant { install, reEnable };
Q_ENUM_NS(NetworkExtensionVariant)
} // namespace NetworkExtensionVariantNs
using NetworkExtensionVariantNs::NetworkExtensionVariant;

namespace DaemonInstallPhaseNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(DaemonInstallPhase)
enum class DaemonInstallPhase {
    idle,
    checking,
    registering,
    awaitingApproval,
    startingDaemon,
    recovering,
    success,
    failed
};
Q_ENUM_NS(DaemonInstallPhase)
} // namespace DaemonInstallPhaseNs
using DaemonInstallPhaseNs::DaemonInstallPhase;

// The enumeration's name, a full stop and the member: "DaemonInstallPhase.startingDaemon".
template<class E> QString setupEnumText(E value)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    return QStringLiteral("%1.%2").arg(QLatin1String(meta.enumName()), QLatin1String(meta.valueToKey(int(value))));
}

// The line under the step's buttons; empty for idle and success. A failure
// without a message of its own reads "Something went wrong.".
QString networkExtensionStatusText(NetworkExtensionInstallPhase phase, const QString &message);
QString backgroundServiceStatusText(DaemonInstallPhase phase, const QString &message);

// The primary button waits (spinner, no action) in these phases.
bool networkExtensionBusy(NetworkExtensionInstallPhase phase);
bool backgroundServiceBusy(DaemonInstallPhase phase);

} // namespace twk::setup
