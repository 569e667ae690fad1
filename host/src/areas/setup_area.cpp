#include "areas/setup_area.h"

#include "extensions_channel_handler.h"
#include "platform/certs/system_settings.h"
#include "platform/setup/setup_operations.h"

namespace twk::host {

setup::SetupOperations &SetupArea::setupOperations()
{
    if (!setupOperations_)
        setupOperations_ = setup::SetupOperations::create(
            setup::SetupDependencies::real(setup::SetupSettings::fromEnvironment(twkSocketPath_)));
    return *setupOperations_;
}

void SetupArea::installSystemExtension(channels::ChannelReply reply)
{
    setupOperations().installSystemExtension(reply);
}

void SetupArea::systemExtensionState(channels::ChannelReply reply)
{
    setupOperations().systemExtensionStateCall(reply);
}

void SetupArea::awaitSystemExtensionEnabled(qint64 timeoutSeconds, channels::ChannelReply reply)
{
    setupOperations().awaitSystemExtensionEnabled(timeoutSeconds, reply);
}

void SetupArea::cancelAwaitSystemExtensionEnabled(channels::ChannelReply reply)
{
    setupOperations().cancelAwaitSystemExtensionEnabled(reply);
}

void SetupArea::startProxy(channels::ChannelReply reply)
{
    setupOperations().handleStartProxy(reply);
}

void SetupArea::stopProxy(channels::ChannelReply reply)
{
    setupOperations().handleStopProxy(reply);
}

void SetupArea::checkSetupStatus(channels::ChannelReply reply)
{
    setupOperations().checkSetupStatus(reply);
}

void SetupArea::openSystemPreferences(const channels::MethodCall &call, channels::ChannelReply reply)
{
    const QVariantMap args = argumentMap(call.arguments);
    const QString pane = textArgument(args, QStringLiteral("pane")).value_or(QString());
    const QString anchor = textArgument(args, QStringLiteral("anchor")).value_or(QString());
    if (!certs::DesktopSettingsOpener().open(certs::desktopPanelFor(pane, anchor)))
        return reply.error(QStringLiteral("OPEN_FAILED"), QStringLiteral("Could not construct URL for pane: ") + pane);
    reply.success();
}

} // namespace twk::host
