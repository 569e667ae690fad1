#pragma once

#include "host_operations.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QQmlEngine;

namespace twk::host::browsers {
class BrowserControl;
}

namespace twk::host::updates {
class AppcastUpdater;
class UpdatePrompt;
class UpdaterDelegate;
}

namespace twk::host::daemon {
class DaemonRegistration;
}

namespace twk::host::setup {
class SetupOperations;
}

namespace twk::host {

// The host's application delegate: opens the two channels when launching has
// finished and holds the state that the native operations share. The platform
// operations arrive with the host-platform work; until then they answer the
// not-implemented marker, and these methods are their hook points.
class AppDelegate : public QObject, public HostOperations, public std::enable_shared_from_this<AppDelegate> {
    Q_OBJECT
public:
    static inline const QString kNetworkExtensionIdentifier = QStringLiteral("com.brackwell.tarnwick.redirector");

    explicit AppDelegate(QObject *parent = nullptr);

    // Closing the main window ends the application.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    void applicationDidFinishLaunching(QQmlEngine *engine);

    // The agent's capture socket: <daemon home>/twk-agent.sock, by the daemon's rule.
    const QString &twkSocketPath() const { return twkSocketPath_; }
    static QString captureSocketPath();

    void handleUpdaterCall(const MethodCall &call, ChannelReply reply);
    // The user-visible update check (the host's own update window).
    void checkForUpdates();
    // A silent probe; a newer probe answers the pending one "CHECK_SUPERSEDED".
    void checkUpdateInformation(ChannelReply reply);
    // Answers the pending probe, always later on the main thread.
    void resolveUpdateCheck(const channels::ChannelResult &result);
    // Created at first use from the staged Info.plist and App's preference file.
    updates::AppcastUpdater &updaterController();
    updates::UpdatePrompt &updatePrompt();

    void installSystemExtension(ChannelReply reply) override;
    void systemExtensionState(ChannelReply reply) override;
    void awaitSystemExtensionEnabled(qint64 timeoutSeconds, ChannelReply reply) override;
    void cancelAwaitSystemExtensionEnabled(ChannelReply reply) override;
    void installDaemon(ChannelReply reply) override;
    void forceDaemonReregister(ChannelReply reply) override;
    void awaitDaemonApproval(qint64 timeoutSeconds, ChannelReply reply) override;
    void cancelAwaitDaemonApproval(ChannelReply reply) override;
    // The daemon's service manager as the environment selects it (TWK_SERVICE_MANAGER, ...).
    daemon::DaemonRegistration &daemonRegistration();
    void installCertificate(const QString &pem, ChannelReply reply) override;
    void startProxy(ChannelReply reply) override;
    void stopProxy(ChannelReply reply) override;
    // The set-up operations over other layers (tests); by default the Linux ones
    // with the environment's settings, created at first use.
    void setSetupOperations(std::shared_ptr<setup::SetupOperations> operations);
    setup::SetupOperations &setupOperations();
    void openSystemPreferences(const MethodCall &call, ChannelReply reply) override;
    void listRunningBrowsers(ChannelReply reply) override;
    void terminateBrowsers(const QStringList &bundleIds, ChannelReply reply) override;
    void activateApplication(const QString &bundleId, ChannelReply reply) override;
    void checkSetupStatus(ChannelReply reply) override;
    void detectFirefox(ChannelReply reply) override;

    // Browser control over other process and launcher seams (tests); by default
    // the real /proc, SIGTERM and desktop-entry launcher.
    void setBrowserControl(std::shared_ptr<browsers::BrowserControl> control);
    browsers::BrowserControl &browserControl();

private:
    // Shared state of the native operations, in the order they are used.
    // The activation request, the enable wait and the started proxy.
    std::shared_ptr<setup::SetupOperations> setupOperations_;
    std::optional<ChannelReply> pendingUpdateCheckResult_;  // hasUpdateAvailable
    // installDaemon, forceDaemonReregister and the approval wait (its task and
    // reply), created at first use.
    std::shared_ptr<daemon::DaemonRegistration> daemonRegistration_;
    std::shared_ptr<browsers::BrowserControl> browserControl_; // browser control, created at first use
    std::shared_ptr<updates::UpdaterDelegate> updateDelegate_;   // the updater's results
    std::shared_ptr<updates::AppcastUpdater> updaterController_; // created at the first update operation
    std::shared_ptr<updates::UpdatePrompt> updatePrompt_;        // the update window
    QString twkSocketPath_;
    bool channelsOpen_ = false;
};

} // namespace twk::host
