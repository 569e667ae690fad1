#include "setup_phases.h"

#include <QCoreApplication>

namespace twk::setup {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("twk::setup::SetupWizard", text);
}

QString failure(const QString &message)
{
    return message.isNull() ? tr("Something went wrong.") : message;
}

} // namespace

QString networkExtensionStatusText(NetworkExtensionInstallPhase phase, const QString &message)
{
    using P = NetworkExtensionInstallPhase;
    switch (phase) {
    case P::idle:
    case P::success:
        return {};
    case P::installing:
        return tr("Registering proxy connection…");
    case P::awaitingEnable:
        return tr("Turn the proxy connection on for Tarnwick in Settings…");
    case P::failed:
        return failure(message);
    }
    return {};
}

QString backgroundServiceStatusText(DaemonInstallPhase phase, const QString &message)
{
    using P = DaemonInstallPhase;
    switch (phase) {
    case P::idle:
    case P::success:
        return {};
    case P::checking:
        return tr("Checking background service…");
    case P::registering:
        return tr("Registering background service…");
    case P::awaitingApproval:
        return tr("Waiting for you to enable Tarnwick in Settings…");
    case P::startingDaemon:
        return tr("Approved. Starting the background service…");
    case P::recovering:
        return tr("Background service did not start. Clearing prior registration and trying again…");
    case P::failed:
        return failure(message);
    }
    return {};
}

bool networkExtensionBusy(NetworkExtensionInstallPhase phase)
{
    return phase == NetworkExtensionInstallPhase::installing || phase == NetworkExtensionInstallPhase::awaitingEnable;
}

bool backgroundServiceBusy(DaemonInstallPhase phase)
{
    return phase != DaemonInstallPhase::idle && phase != DaemonInstallPhase::success &&
        phase != DaemonInstallPhase::failed;
}

} // namespace twk::setup
