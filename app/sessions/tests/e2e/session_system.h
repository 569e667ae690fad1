#pragma once

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/types.h>

namespace twk::channels {
class ChannelMessenger;
}

namespace twk::test {

// The host's side of the channels, touching nothing on the machine: the proxy
// switches succeed (their calls are appended to `proxyCalls` when given), no
// browser runs, there is no updater, and the set-up status is `setUp`.
void answerAsTheHost(channels::ChannelMessenger *messenger, QStringList *proxyCalls = nullptr, bool setUp = true);

// The development backend and the staged daemon with the real agent, each a
// process on loopback ports of its own, for App's end-to-end tests.
class SessionSystem {
public:
    SessionSystem();
    ~SessionSystem();

    // Starts the backend, then the daemon (whose bootstrap has the agent make
    // its root first). False with the reason in `failure()`.
    bool start();
    QString failure() const { return failure_; }

    QUrl backendUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(backendPort_)); }
    QUrl daemonUrl() const { return QUrl(QStringLiteral("ws://localhost:%1/ws").arg(daemonPort_)); }
    quint16 proxyPort() const { return proxyPort_; }
    QString logs();

    // The session-mode agent the daemon runs now, or -1.
    pid_t agentPid() const;
    pid_t daemonPid() const { return pid_t(daemon_.processId()); }
    pid_t backendPid() const { return pid_t(backend_.processId()); }
    void stopDaemon();
    // The daemon killed and started again on its home, as across a reboot;
    // it listens on a new port. False with the reason in `failure()`.
    bool killAndRestartDaemon();

private:
    bool waitForLine(QProcess &process, QByteArray &seen, const QByteArray &marker, int &portOut);
    bool startDaemon();

    QTemporaryDir dir_;
    QProcess backend_;
    QProcess daemon_;
    QByteArray backendOut_, daemonOut_;
    QByteArray earlierDaemonOut_; // of the runs before a restart
    int backendPort_ = 0;
    int daemonPort_ = 0;
    quint16 proxyPort_ = 0;
    QString failure_;
};

// A port nobody listens on now.
quint16 freeTcpPort();
// The status of a plain-HTTP GET of `host` through the proxy on `port`, or -1.
int statusThroughProxy(quint16 port, const QString &host);

} // namespace twk::test
