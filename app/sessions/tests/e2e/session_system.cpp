/*
 * Runs a development backend and a daemon as child processes for end-to-end tests, with their
 * files in a temporary directory. The backend comes up first because its port, read from its
 * output, goes into the daemon's environment. Both processes' output is gathered in buffers that
 * serve two ends: finding the startup line with the port, and explaining a failed test. The free
 * functions stand in for the host side of the app's channels and fetch pages through the agent's
 * proxy.
 */
#include "e2e/session_system.h"

#include "channels/method_channel.h"
#include "support/test_support.h"
#include "twk/testing/qprocess_lifetime.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QTcpServer>

#include <cctype>

namespace twk::test {

// The handler keeps the proxyCalls pointer, so the list must outlive it; null means calls are
// answered but not recorded. The one setUp flag answers all three setup checks alike.
void answerAsTheHost(channels::ChannelMessenger *messenger, QStringList *proxyCalls, bool setUp)
{
    messenger->setMethodCallHandler(QStringLiteral("com.brackwell.tarnwick/extensions"),
        [proxyCalls, setUp](const channels::MethodCall &call, channels::ChannelReply reply) {
            if (call.method == QLatin1String("checkSetupStatus")) {
                reply.success(QVariantMap {
                    {"networkExtensionEnabled", setUp}, {"rootCAInstalled", setUp}, {"daemonEnabled", setUp}});
                return;
            }
            // The running-browsers prompt asks too; no browser runs here.
            if (call.method == QLatin1String("listRunningBrowsers") || call.method == QLatin1String("detectFirefox"))
                return reply.success(QVariantList());
            // Setup and browser queries have returned by now, so tests can compare the list
            // exactly, for example with startProxy followed by stopProxy.
            if (proxyCalls)
                proxyCalls->append(call.method);
            reply.success(true);
        });
    messenger->setMethodCallHandler(QStringLiteral("com.brackwell.tarnwick/updater"),
        [](const channels::MethodCall &, channels::ChannelReply reply) { reply.notImplemented(); });
}

// Binding to port 0 lets the system pick an unused port; the probe closes on return, leaving the
// number for another process to bind.
quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Returns the HTTP status the proxy answered with, such as 403 for a blocked host, or -1 when no
// HTTP response came at all.
int statusThroughProxy(quint16 port, const QString &host)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/").arg(host)));
    // Shorter than the 15 s wait below, so a stalled transfer ends as a finished reply without a
    // status before the wait gives up.
    request.setTransferTimeout(10000);
    QNetworkReply *reply = network.get(request);
    waitUntil([&] { return reply->isFinished(); }, 15000);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    reply->deleteLater();
    return status.isValid() ? status.toInt() : -1;
}

SessionSystem::SessionSystem() = default;

SessionSystem::~SessionSystem()
{
    // The daemon goes first, while the backend is still up, and gets 8 s after the polite request,
    // since it has an agent to stop. Only then is it killed.
    for (QProcess *p : {&daemon_, &backend_}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(8000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
}

// Waits up to 40 s for the marker and reads the digits right after it into portOut. Text piles up
// in seen, so a marker split between two reads is still found.
bool SessionSystem::waitForLine(QProcess &process, QByteArray &seen, const QByteArray &marker, int &portOut)
{
    const bool found = waitUntil(
        [&] {
            seen += process.readAllStandardOutput();
            seen += process.readAllStandardError();
            const qsizetype at = seen.indexOf(marker);
            // A process that has exited ends the wait early with portOut untouched; the check for
            // a positive port then turns this into a failure, provided the caller's port was 0
            // beforehand.
            if (at < 0)
                return process.state() == QProcess::NotRunning;
            qsizetype end = at + marker.size();
            while (end < seen.size() && std::isdigit(static_cast<unsigned char>(seen[end])))
                ++end;
            if (end == seen.size())
                return false; // the number may not have arrived whole
            portOut = seen.mid(at + marker.size(), end - at - marker.size()).toInt();
            return true;
        },
        40000);
    return found && portOut > 0;
}

bool SessionSystem::start()
{
    backend_.setProgram(QStringLiteral(TWK_DEVBACKEND_BINARY));
    backend_.setArguments({"--port", "0", "--db", dir_.filePath("backend.db")});
    twk::testing::tieToTest(backend_);
    backend_.start();
    if (!waitForLine(backend_, backendOut_, "Listening on http://127.0.0.1:", backendPort_)) {
        failure_ = QStringLiteral("the development backend did not start: ") + QString::fromUtf8(backendOut_);
        return false;
    }

    // Chosen here and not in startDaemon(), so a restarted daemon keeps the same agent port and
    // environment, and statusThroughProxy() callers can go on using proxyPort().
    proxyPort_ = freeTcpPort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TWK_DAEMON_HOME", dir_.filePath("daemon-home"));
    env.insert("TWK_DAEMON_PORT", "0");
    env.insert("TWK_DAEMON_LOG", "stderr");
    env.insert("TWK_SHARED_CERT_PATH", dir_.filePath("Tarnwick-ca-cert.pem"));
    env.insert("TWK_TRUST_DIR", dir_.filePath("trust"));
    env.insert("TWK_TRUST_REFRESH", "/bin/true");
    // The machine's nftables are no test's: the daemon cannot redirect, as without root.
    env.insert("TWK_NFT", "/bin/false");
    env.insert("TWK_AGENT_LISTEN_PORT", QString::number(proxyPort_));
    // Tests run side by side: each agent's transparent listener has a port of its own.
    env.insert("TWK_AGENT_TRANSPARENT_PORT", QString::number(freeTcpPort()));
    env.insert("TWK_API_BASE_URL", backendUrl().toString());
    env.insert("TWK_SESSION_BASE_URL", backendUrl().toString());
    daemon_.setProcessEnvironment(env);
    daemon_.setProgram(QStringLiteral(TWK_DAEMON_BINARY));
    return startDaemon();
}

bool SessionSystem::startDaemon()
{
    twk::testing::tieToTest(daemon_, SIGTERM); // the daemon stops its agent
    daemon_.start();
    if (!waitForLine(daemon_, daemonOut_, "WebSocket server started at ws://localhost:", daemonPort_)) {
        failure_ = QStringLiteral("the daemon did not start: ") + QString::fromUtf8(daemonOut_);
        return false;
    }
    return true;
}

// Simulates a crash: the kill cannot be handled, so the daemon has no chance to stop its agent as
// it does in stopDaemon().
bool SessionSystem::killAndRestartDaemon()
{
    daemon_.kill();
    daemon_.waitForFinished(10000);
    earlierDaemonOut_ += daemonOut_ + daemon_.readAllStandardOutput() + daemon_.readAllStandardError();
    // The old startup line must leave the buffer, or waitForLine() would match it and return the
    // dead daemon's port. The text is kept in earlierDaemonOut_ for logs().
    daemonOut_.clear();
    // Zero makes a daemon that exits before printing its port count as not started.
    daemonPort_ = 0;
    return startDaemon();
}

// Drains what the processes have written since the last read into the buffers, so repeated calls
// return the full output each time. Standard output is appended before standard error, so the
// order is not strictly by time.
QString SessionSystem::logs()
{
    daemonOut_ += daemon_.readAllStandardOutput() + daemon_.readAllStandardError();
    backendOut_ += backend_.readAllStandardOutput() + backend_.readAllStandardError();
    return QString::fromUtf8("--- daemon\n" + earlierDaemonOut_ + daemonOut_ + "--- backend\n" + backendOut_);
}

// Finds the daemon's direct child with "--listen-port" on its command line by scanning /proc, and
// returns -1 if there is none. Entries that vanish during the scan fail to open and are skipped.
pid_t SessionSystem::agentPid() const
{
    const QString parent = QString::number(daemon_.processId());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        bool numeric = false;
        name.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The process name sits in parentheses and may itself hold spaces or parentheses, so
        // splitting starts after the last one: "812 (my (x) app) S 640 ..." gives "S" and "640",
        // the state and the parent's id.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // A zombie has already exited and merely awaits its parent, so it does not count as a
        // running agent.
        if (fields.size() < 2 || fields[0] == "Z" || fields[1] != parent.toUtf8())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(name));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--listen-port"))
            return name.toInt();
    }
    return -1;
}

// Lets the daemon shut down in its own time, up to 10 s; once it has finished, the destructor
// passes over it.
void SessionSystem::stopDaemon()
{
    daemon_.terminate();
    daemon_.waitForFinished(10000);
}

} // namespace twk::test
