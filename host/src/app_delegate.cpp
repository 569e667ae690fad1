#include "app_delegate.h"

#include "channels/extensions_channel.h"
#include "channels/updater_channel.h"
#include "extensions_channel_handler.h"
#include "platform/setup/setup_operations.h"
#include "platform/certs/certificate_installer.h"
#include "platform/certs/system_settings.h"
#include "platform/daemon/daemon_registration.h"
#include "platform/browsers/browser_control.h"
#include "platform/browsers/firefox_detector.h"
#include "platform/updates/appcast_updater.h"
#include "platform/updates/update_prompt.h"
#include "platform/updates/updater_delegate.h"
#include "updater_channel_handler.h"

#include <QDir>
#include <unistd.h>
#include <QQmlEngine>
#include <QThreadPool>


#include "twk/common/daemon_home.h"

namespace twk::host {

AppDelegate::AppDelegate(QObject *parent) : QObject(parent), twkSocketPath_(captureSocketPath()) {}

QString AppDelegate::captureSocketPath()
{
    // systemd runs the daemon as root; the session back end runs it as this user.
    const auto settings = daemon::ServiceManagerSettings::fromEnvironment();
    const bool asRoot = settings.backend == QStringLiteral("systemd") || ::geteuid() == 0;
    const auto home = common::daemonHomeFor(asRoot) / common::kCaptureSocketName;
    return QString::fromStdString(home.string());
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

void AppDelegate::handleUpdaterCall(const MethodCall &call, ChannelReply reply)
{
    if (call.method == QLatin1String("checkForUpdates")) {
        updates::UpdaterDelegate::printLine(QStringLiteral("[Updater] Foreground check requested by the user interface; running it"));
        checkForUpdates();
        return reply.success();
    }
    if (call.method == QLatin1String("checkForUpdatesInBackground")) {
        updates::UpdaterDelegate::printLine(QStringLiteral("[Updater] Background check requested by the user interface; running it"));
        updaterController().check(updates::AppcastUpdater::CheckKind::Background);
        return reply.success();
    }
    if (call.method == QLatin1String("hasUpdateAvailable")) {
        updates::UpdaterDelegate::printLine(QStringLiteral("[Updater] Silent check requested by the user interface"));
        return checkUpdateInformation(reply);
    }
    reply.notImplemented();
}

void AppDelegate::checkForUpdates()
{
    updates::UpdaterDelegate::printLine(QStringLiteral("[Updater] Foreground update check running"));
    updatePrompt().checking();
    updaterController().check(updates::AppcastUpdater::CheckKind::UserVisible);
}

void AppDelegate::checkUpdateInformation(ChannelReply reply)
{
    if (pendingUpdateCheckResult_)
        pendingUpdateCheckResult_->error(QStringLiteral("CHECK_SUPERSEDED"),
                                         QStringLiteral("A newer update check superseded this one."));
    pendingUpdateCheckResult_ = reply;
    updaterController().check(updates::AppcastUpdater::CheckKind::Information);
}

void AppDelegate::resolveUpdateCheck(const channels::ChannelResult &result)
{
    // Deferred also on the main thread, so a probe stored meanwhile gets this result.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            if (!pendingUpdateCheckResult_)
                return;
            const ChannelReply reply = *pendingUpdateCheckResult_;
            pendingUpdateCheckResult_.reset();
            reply.send(result);
        },
        Qt::QueuedConnection);
}

updates::AppcastUpdater &AppDelegate::updaterController()
{
    if (!updaterController_) {
        const auto settings = updates::UpdateSettings::fromEnvironment();
        updateDelegate_ = std::make_shared<updates::UpdaterDelegate>(settings.preferencesPath);
        updateDelegate_->owner = weak_from_this();
        updaterController_ = std::make_shared<updates::AppcastUpdater>(settings, updateDelegate_.get());
        // With the updater, so that a background check that finds an update can show it.
        updatePrompt_ = std::make_shared<updates::UpdatePrompt>(updaterController_.get(),
                                                                qEnvironmentVariableIsEmpty("TWK_UPDATE_WINDOW_HIDDEN"));
    }
    return *updaterController_;
}

updates::UpdatePrompt &AppDelegate::updatePrompt()
{
    updaterController();
    return *updatePrompt_;
}

void AppDelegate::setSetupOperations(std::shared_ptr<setup::SetupOperations> operations)
{
    setupOperations_ = std::move(operations);
}

setup::SetupOperations &AppDelegate::setupOperations()
{
    if (!setupOperations_)
        setupOperations_ = setup::SetupOperations::create(
            setup::SetupDependencies::real(setup::SetupSettings::fromEnvironment(twkSocketPath_)));
    return *setupOperations_;
}

void AppDelegate::installSystemExtension(ChannelReply reply)
{
    setupOperations().installSystemExtension(reply);
}

void AppDelegate::systemExtensionState(ChannelReply reply)
{
    setupOperations().systemExtensionStateCall(reply);
}

void AppDelegate::awaitSystemExtensionEnabled(qint64 timeoutSeconds, ChannelReply reply)
{
    setupOperations().awaitSystemExtensionEnabled(timeoutSeconds, reply);
}

void AppDelegate::cancelAwaitSystemExtensionEnabled(ChannelReply reply)
{
    setupOperations().cancelAwaitSystemExtensionEnabled(reply);
}

void AppDelegate::installDaemon(ChannelReply reply)
{
    // No version check: every Linux service manager here can register the daemon.
    daemonRegistration().installDaemon(reply);
}

void AppDelegate::forceDaemonReregister(ChannelReply reply)
{
    daemonRegistration().forceDaemonReregister(reply);
}

void AppDelegate::awaitDaemonApproval(qint64 timeoutSeconds, ChannelReply reply)
{
    daemonRegistration().awaitDaemonApproval(timeoutSeconds, reply);
}

void AppDelegate::cancelAwaitDaemonApproval(ChannelReply reply)
{
    daemonRegistration().cancelAwaitDaemonApproval(reply);
}

daemon::DaemonRegistration &AppDelegate::daemonRegistration()
{
    if (!daemonRegistration_) {
        daemonRegistration_ = std::make_shared<daemon::DaemonRegistration>(
            [] { return daemon::makeServiceManager(daemon::ServiceManagerSettings::fromEnvironment()); },
            [] { certs::DesktopSettingsOpener().open(certs::kLoginItemsPanel); });
    }
    return *daemonRegistration_;
}

void AppDelegate::installCertificate(const QString &pem, ChannelReply reply)
{
    // The administrator prompt may stay on screen for minutes: the window
    // keeps painting meanwhile, and installations still run one at a time.
    QThreadPool::globalInstance()->start([pem, reply]() {
        const auto settings = certs::TrustStoreSettings::fromEnvironment();
        certs::CertificateInstaller installer(settings,
                                              std::make_shared<certs::PkexecAdministratorHelper>(settings.pkexec));
        if (const auto error = installer.install(pem))
            return reply.error(error->code, error->message);
        reply.success();
    });
}

void AppDelegate::startProxy(ChannelReply reply)
{
    setupOperations().handleStartProxy(reply);
}

void AppDelegate::stopProxy(ChannelReply reply)
{
    setupOperations().handleStopProxy(reply);
}

void AppDelegate::openSystemPreferences(const MethodCall &call, ChannelReply reply)
{
    const QVariantMap args = argumentMap(call.arguments);
    const QString pane = textArgument(args, QStringLiteral("pane")).value_or(QString());
    const QString anchor = textArgument(args, QStringLiteral("anchor")).value_or(QString());
    if (!certs::DesktopSettingsOpener().open(certs::desktopPanelFor(pane, anchor)))
        return reply.error(QStringLiteral("OPEN_FAILED"), QStringLiteral("Could not construct URL for pane: ") + pane);
    reply.success();
}

void AppDelegate::listRunningBrowsers(ChannelReply reply)
{
    reply.success(browserControl().listRunningBrowsers());
}

void AppDelegate::terminateBrowsers(const QStringList &bundleIds, ChannelReply reply)
{
    reply.success(browserControl().terminateBrowsers(bundleIds));
}

void AppDelegate::activateApplication(const QString &bundleId, ChannelReply reply)
{
    // No bundle identifier names no application.
    if (bundleId.isEmpty())
        return reply.success(false);
    reply.success(browserControl().activateApplication(bundleId));
}

void AppDelegate::checkSetupStatus(ChannelReply reply)
{
    setupOperations().checkSetupStatus(reply);
}

void AppDelegate::detectFirefox(ChannelReply reply)
{
    const browsers::FirefoxDetector detector;
    reply.success(browsers::FirefoxDetector::toReply(detector.detect()));
}

void AppDelegate::setBrowserControl(std::shared_ptr<browsers::BrowserControl> control)
{
    browserControl_ = std::move(control);
}

browsers::BrowserControl &AppDelegate::browserControl()
{
    if (!browserControl_)
        browserControl_ = browsers::BrowserControl::createDefault();
    return *browserControl_;
}

} // namespace twk::host
