#include "app_delegate.h"

#include "channels/extensions_channel.h"
#include "channels/updater_channel.h"
#include "extensions_channel_handler.h"
#include "updater_channel_handler.h"

#include <QDir>
#include <QQmlEngine>


namespace twk::host {

AppDelegate::AppDelegate(QObject *parent) : QObject(parent), twkSocketPath_(captureSocketPath()) {}

QString AppDelegate::captureSocketPath()
{
    QString home = qEnvironmentVariable("TWK_DAEMON_HOME");
    // The daemon runs as root under the service manager.
    if (home.isEmpty())
        home = QStringLiteral("/var/lib/twk-daemon");
    return QDir(home).filePath(QStringLiteral("twk-agent.sock"));
}

void AppDelegate::applicationDidFinishLaunching(QQmlEngine *engine)
{
    if (channelsOpen_)
        return;
    channelsOpen_ = true;
    auto *messenger = channels::ChannelMessenger::of(engine);
    auto self = shared_from_this();
    channels::MethodChannel extensions(channels::ExtensionsChannel::kName, messenger);
    channels::MethodChannel updater(channels::UpdaterChannel::kName, messenger);
    extensions.setMethodCallHandler(ExtensionsChannelHandler(self, this));
    updater.setMethodCallHandler(UpdaterChannelHandler(self));
}

void AppDelegate::handleUpdaterCall(const MethodCall &, ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::installSystemExtension(ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::systemExtensionState(ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::awaitSystemExtensionEnabled(qint64, ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::cancelAwaitSystemExtensionEnabled(ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::installDaemon(ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::forceDaemonReregister(ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::awaitDaemonApproval(qint64, ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::cancelAwaitDaemonApproval(ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::installCertificate(const QString &, ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::startProxy(ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::stopProxy(ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::openSystemPreferences(const MethodCall &, ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::listRunningBrowsers(ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::terminateBrowsers(const QStringList &, ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::activateApplication(const QString &bundleId, ChannelReply reply)
{
    // No bundle identifier names no application.
    if (bundleId.isEmpty())
        return reply.success(false);
    reply.notImplemented();
}

void AppDelegate::checkSetupStatus(ChannelReply reply)
{
    reply.notImplemented();
}

void AppDelegate::detectFirefox(ChannelReply reply)
{
    reply.notImplemented();
}

} // namespace twk::host
