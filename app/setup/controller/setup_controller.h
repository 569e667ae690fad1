#pragma once

#include "async/task.h"
#include "channels/method_channel.h"
#include "setup_phases.h"

#include "twk/common/capture_contract.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace twk::setup {

class LiveSetupStatus;

// The waits of the background-service and certificate steps. Tests shorten them.
struct SetupTimings {
    // Between two connection attempts to the daemon.
    std::chrono::milliseconds retryInterval {500};
    // A newly approved daemon gets about two minutes to answer.
    int socketAttempts = 240;
    // A restarted daemon gets about ten seconds to come back.
    int restartAttempts = 20;
    std::chrono::milliseconds restartReplyTimeout {5000};
    std::chrono::milliseconds certificateReplyTimeout {10000};
};

// The set-up wizard's state and every step's action: the network extension
// (on Linux the proxy back end), the background service (the daemon), the
// root certificate from the daemon, and one proxy start. Talks to the host on
// the extensions channel and to the daemon on short connections of its own.
//
// Every change notifies (`changed`), except once disposed: after
// disposeSetupController() each running operation stops at its next wait
// without changing a field. Channel failures of the network-extension and
// background-service steps end in phase failed with a message; the
// certificate and proxy steps fall back to not busy (the certificate step
// with the host's message when it gave one). Operations answer
// nothing; their tasks complete when they have ended (tests await them).
class SetupController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the set-up wizard")
    Q_PROPERTY(bool caBusy READ caBusy NOTIFY changed)
    Q_PROPERTY(bool proxyBusy READ proxyBusy NOTIFY changed)
    Q_PROPERTY(bool neDone READ neDone NOTIFY changed)
    Q_PROPERTY(bool daemonDone READ daemonDone NOTIFY changed)
    Q_PROPERTY(bool caDone READ caDone NOTIFY changed)
    Q_PROPERTY(bool proxyDone READ proxyDone NOTIFY changed)
    Q_PROPERTY(twk::setup::NetworkExtensionInstallPhase nePhase READ nePhase NOTIFY changed)
    Q_PROPERTY(QString neMessage READ neMessage NOTIFY changed)
    Q_PROPERTY(twk::setup::NetworkExtensionVariant neVariant READ neVariant NOTIFY changed)
    Q_PROPERTY(twk::setup::DaemonInstallPhase daemonPhase READ daemonPhase NOTIFY changed)
    Q_PROPERTY(QString daemonMessage READ daemonMessage NOTIFY changed)
    Q_PROPERTY(bool disposed READ disposed NOTIFY changed)
    // Why the certificate step failed, when the host said; null otherwise.
    Q_PROPERTY(QString caMessage READ caMessage NOTIFY changed)
    // Which programs a session filters, for the proxy step; empty while the
    // host has not said. capturesNothing: the host said none.
    Q_PROPERTY(QString captureText READ captureText NOTIFY changed)
    Q_PROPERTY(bool capturesNothing READ capturesNothing NOTIFY changed)
    // What installing the certificate will ask of the user on this computer;
    // empty while the host has not said.
    Q_PROPERTY(QString certificatePromptText READ certificatePromptText NOTIFY changed)
    // What the screens show, derived from the fields above.
    Q_PROPERTY(bool reEnable READ reEnable NOTIFY changed)
    Q_PROPERTY(bool neBusy READ neBusy NOTIFY changed)
    Q_PROPERTY(bool neFailed READ neFailed NOTIFY changed)
    Q_PROPERTY(QString networkExtensionStatusText READ networkExtensionStatusText NOTIFY changed)
    Q_PROPERTY(bool daemonBusy READ daemonBusy NOTIFY changed)
    Q_PROPERTY(bool daemonFailed READ daemonFailed NOTIFY changed)
    Q_PROPERTY(QString backgroundServiceStatusText READ backgroundServiceStatusText NOTIFY changed)
public:
    // The screens' buttons, for run().
    enum class Operation {
        InstallNetworkExtension,
        OpenNetworkExtensionSettings,
        OpenLoginItemsSettings,
        InstallBackgroundService,
        InstallCertificateAuthority,
        StartProxyStep,
    };
    Q_ENUM(Operation)

    static constexpr int kWaitTimeoutSeconds = 300;

    explicit SetupController(QObject *parent = nullptr);

    // The host's channels and the daemon's ws:// address; set before any operation.
    void setHost(channels::ChannelMessenger *messenger, QUrl daemonUrl);
    bool hasHost() const { return hostSet_; }
    void setTimings(SetupTimings timings) { timings_ = timings; }

    bool caBusy() const { return caBusy_; }
    bool proxyBusy() const { return proxyBusy_; }
    bool neDone() const { return neDone_; }
    bool daemonDone() const { return daemonDone_; }
    bool caDone() const { return caDone_; }
    bool proxyDone() const { return proxyDone_; }
    NetworkExtensionInstallPhase nePhase() const { return nePhase_; }
    // Null while there is no failure text.
    QString neMessage() const { return neMessage_; }
    NetworkExtensionVariant neVariant() const { return neVariant_; }
    DaemonInstallPhase daemonPhase() const { return daemonPhase_; }
    QString daemonMessage() const { return daemonMessage_; }
    bool disposed() const { return disposed_; }
    QString caMessage() const { return caMessage_; }
    std::optional<common::CaptureMechanism> captureMechanism() const { return capture_; }
    QString captureText() const;
    bool capturesNothing() const { return capture_ == common::CaptureMechanism::None; }
    QString certificatePromptText() const { return passwordPromptText(certificatePrompts_); }
    // The sentence for `prompts` administrator-password prompts; empty for none known.
    static QString passwordPromptText(std::optional<int> prompts);

    bool reEnable() const { return neVariant_ == NetworkExtensionVariant::reEnable; }
    bool neBusy() const { return networkExtensionBusy(nePhase_); }
    bool neFailed() const { return nePhase_ == NetworkExtensionInstallPhase::failed; }
    QString networkExtensionStatusText() const { return setup::networkExtensionStatusText(nePhase_, neMessage_); }
    bool daemonBusy() const { return backgroundServiceBusy(daemonPhase_); }
    bool daemonFailed() const { return daemonPhase_ == DaemonInstallPhase::failed; }
    QString backgroundServiceStatusText() const
    {
        return setup::backgroundServiceStatusText(daemonPhase_, daemonMessage_);
    }

    // A button's action; not awaited.
    Q_INVOKABLE void run(twk::setup::SetupController::Operation operation);
    // Reads the capture mechanism anew (the proxy step, when it comes into
    // view: the daemon's step may have changed it); not awaited.
    Q_INVOKABLE void refreshCapture() { readCapture(); }
    // Asks the host how often installing the certificate asks for the
    // administrator's password (the certificate step); not awaited.
    Q_INVOKABLE void refreshCertificatePrompts();

    // A call without a message clears it.
    void setNetworkExtensionPhase(NetworkExtensionInstallPhase phase, const QString &message = QString());
    void setDaemonPhase(DaemonInstallPhase phase, const QString &message = QString());
    void notifySetupListeners();

    Task<Done> refreshSetupStatus();
    Task<Done> installNetworkExtension();
    Task<Done> awaitNetworkExtensionEnabled();
    Task<Done> openNetworkExtensionSettings();
    Task<Done> openLoginItemsSettings();
    Task<Done> installBackgroundService();
    Task<Done> confirmDaemonStarted(bool allowRecovery = true);
    Task<Done> recoverBackgroundService();
    Task<Done> installCertificateAuthority();
    Task<Done> startProxyStep();
    Task<Done> readCapture();
    // A daemon that already runs is restarted so that this build's daemon
    // answers; false when none runs or it did not come back.
    Task<bool> restartRunningDaemon();
    // Tries until the daemon's socket accepts a connection, the attempts run
    // out or the controller is disposed.
    Task<bool> waitForDaemonSocket();

    // Cancels the host's waits (not awaited); nothing notifies from now on.
    void disposeSetupController();

signals:
    void changed();

private:
    Task<channels::ChannelResult> invoke(const QString &method, const QVariantMap &arguments = {});
    template<class T> Task<T> readOnce(void (LiveSetupStatus::*read)(std::function<void(T)>));
    // The host's capture mechanism from checkSetupStatus, into the fields; no notification.
    Task<Done> copyCapture();
    void finishProxyStep(bool started);
    Task<Done> openSettings(const QVariantMap &pane, const QVariantMap &fallback);
    Task<Done> awaitDaemonApproval(bool recovery);
    Task<bool> answers();
    Task<bool> connectWithRetries(int attempt, int attempts, bool untilDisposed);
    Task<Done> pause(std::chrono::milliseconds delay);
    void failNetworkExtension(const channels::ChannelResult &reply, const QString &fallback, const char *operation);
    void failDaemon(const channels::ChannelResult &reply, const QString &fallback, const char *operation);

    QPointer<channels::ChannelMessenger> messenger_;
    QUrl daemonUrl_;
    bool hostSet_ = false;
    SetupTimings timings_;

    bool caBusy_ = false;
    bool proxyBusy_ = false;
    bool neDone_ = false;
    bool daemonDone_ = false;
    bool caDone_ = false;
    bool proxyDone_ = false;
    NetworkExtensionInstallPhase nePhase_ = NetworkExtensionInstallPhase::idle;
    QString neMessage_;
    NetworkExtensionVariant neVariant_ = NetworkExtensionVariant::install;
    DaemonInstallPhase daemonPhase_ = DaemonInstallPhase::idle;
    QString daemonMessage_;
    bool disposed_ = false;
    QString caMessage_;
    std::optional<common::CaptureMechanism> capture_;
    std::optional<int> certificatePrompts_;
    QString captureReason_;
};

} // namespace twk::setup
