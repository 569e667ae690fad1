#pragma once

#include "host_operations.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QQmlEngine;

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

    void installSystemExtension(ChannelReply reply) override;
    void systemExtensionState(ChannelReply reply) override;
    void awaitSystemExtensionEnabled(qint64 timeoutSeconds, ChannelReply reply) override;
    void cancelAwaitSystemExtensionEnabled(ChannelReply reply) override;
    void installDaemon(ChannelReply reply) override;
    void forceDaemonReregister(ChannelReply reply) override;
    void awaitDaemonApproval(qint64 timeoutSeconds, ChannelReply reply) override;
    void cancelAwaitDaemonApproval(ChannelReply reply) override;
    void installCertificate(const QString &pem, ChannelReply reply) override;
    void startProxy(ChannelReply reply) override;
    void stopProxy(ChannelReply reply) override;
    void openSystemPreferences(const MethodCall &call, ChannelReply reply) override;
    void listRunningBrowsers(ChannelReply reply) override;
    void terminateBrowsers(const QStringList &bundleIds, ChannelReply reply) override;
    void activateApplication(const QString &bundleId, ChannelReply reply) override;
    void checkSetupStatus(ChannelReply reply) override;
    void detectFirefox(ChannelReply reply) override;

private:
    // Shared state of the native operations, in the order they are used.
    std::optional<ChannelReply> pendingResult_;            // installSystemExtension
    bool currentRequestNeededApproval_ = false;
    std::optional<ChannelReply> pendingUpdateCheckResult_;  // hasUpdateAvailable
    std::optional<ChannelReply> approvalAwaitResult_;       // awaitDaemonApproval
    std::optional<ChannelReply> sysextEnableWaitResult_;    // awaitSystemExtensionEnabled
    QString twkSocketPath_;
    bool channelsOpen_ = false;
};

} // namespace twk::host
