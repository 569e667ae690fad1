#pragma once

#include "setup_status.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

namespace twk::channels {
class ChannelMessenger;
}

namespace twk::setup {

// The host's raw answer of checkSetupStatus.
struct HostSetupFlags {
    bool networkExtensionEnabled = false;
    bool rootCAInstalled = false;
    bool daemonEnabled = false;
    // "captureMechanism" when it is one of the mechanism words; nothing from a
    // host that does not say. With none, "captureMechanismReason" says why.
    std::optional<common::CaptureMechanism> captureMechanism;
    QString captureMechanismReason;
};

// Reads the live set-up status: the host's view through the extensions channel
// and a short connection to the daemon's WebSocket. Nothing here fails: every
// failure reads as a false flag. Each call asks and probes afresh.
class LiveSetupStatus : public QObject {
    Q_OBJECT
public:
    static constexpr int kProbeTimeoutMs = 2000;

    // The daemon's address: common::daemonWebSocketUrl().
    static QUrl daemonUrlFromEnvironment();

    explicit LiveSetupStatus(channels::ChannelMessenger *messenger, QUrl daemonUrl = daemonUrlFromEnvironment(),
        int probeTimeoutMs = kProbeTimeoutMs, QObject *parent = nullptr);

    void fetchSetupStatus(std::function<void(HostSetupFlags)> done);
    void probeDaemonSocket(std::function<void(bool)> done);
    void readLiveSetupStatus(std::function<void(SetupStatus)> done);

private:
    QPointer<channels::ChannelMessenger> messenger_;
    QUrl daemonUrl_;
    int probeTimeoutMs_;
};

} // namespace twk::setup
