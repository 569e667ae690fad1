#include "startup/finalizing_update.h"

#include "root/root_provider_scope.h"
#include "startup/post_update_setup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWebSocket>

#include <memory>

namespace twk::sessions {

namespace {

// Key order as the daemon's other clients send it: action, then payload.
const QString kRestartFrame = QStringLiteral(R"({"action":"RESTART","payload":{}})");
// A member in either spelling: the capitalised one when present.
QJsonValue member(const QJsonObject &o, const char *capitalised, const char *lower)
{
    const QJsonValue v = o.value(QLatin1String(capitalised));
    return v.isUndefined() ? o.value(QLatin1String(lower)) : v;
}

QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool() || v.isDouble())
        return v.toVariant().toString();
    return {};
}

// Ends a short-lived connection: no handler runs afterwards, the socket goes.
void dropSocket(QPointer<QWebSocket> &socket)
{
    if (QWebSocket *s = socket.data()) {
        s->disconnect();
        s->close();
        s->deleteLater();
    }
    socket.clear();
}

// One RESTART attempt's course, shared by its socket's handlers and its timers.
struct RestartAttempt {
    enum class Phase { Connecting, AwaitingReply, AwaitingClose, Ended };
    Phase phase = Phase::Connecting;
    QPointer<QWebSocket> socket;
    Promise<Done> outcome;

    void end(Result<Done> result)
    {
        if (phase == Phase::Ended)
            return;
        phase = Phase::Ended;
        dropSocket(socket);
        outcome.resolve(std::move(result));
    }
    void fail(const QString &message) { end(Error::program(message)); }
};

struct Probe {
    bool ended = false;
    QPointer<QWebSocket> socket;
    Promise<bool> outcome;

    void end(bool answered)
    {
        if (ended)
            return;
        ended = true;
        dropSocket(socket);
        outcome.resolve(answered);
    }
};

} // namespace

FinalizeRestartReply FinalizeRestartReply::read(const QString &frame)
{
    const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8());
    if (!doc.isObject())
        return {};
    const QJsonObject o = doc.object();
    if (textOf(member(o, "Action", "action")).toUpper() != QLatin1String("RESTART"))
        return {};
    const QJsonValue success = member(o, "Success", "success");
    if (success.isBool() && success.toBool())
        return {Kind::Accepted, {}};
    QString message = textOf(member(o, "Message", "message")).trimmed();
    if (message.isEmpty())
        message = QStringLiteral("Daemon rejected restart request.");
    return {Kind::Rejected, message};
}

FinalizingUpdateController::FinalizingUpdateController(QObject *parent)
    : root::ScreenController(parent)
    , timer_(qtSingleShotTimer())
    , print_(startup::printLine)
{ }

QUrl FinalizingUpdateController::daemonUrl() const
{
    if (!daemonUrl_.isEmpty())
        return daemonUrl_;
    if (root::ProviderContainer *container = scopeContainer())
        return container->config().daemonUrl;
    return AppConfig::fromEnvironment().daemonUrl;
}

void FinalizingUpdateController::start()
{
    if (started_)
        return;
    started_ = true;
    restartDaemonAfterUpdate();
}

void FinalizingUpdateController::markShown()
{
    if (!finalized_)
        return;
    timer_(kMarkPause, this, [this] { emit closeRequested(); });
}

void FinalizingUpdateController::restartDaemonAfterUpdate()
{
    sendRestartForUpdate().then(this, [this](Result<Done> r) {
        if (r.ok())
            return probeUntilAnswered();
        print_(QStringLiteral("[FinalizingUpdate] Restart attempt failed: ") + r.error().logForm());
        timer_(kPause, this, [this] { restartDaemonAfterUpdate(); });
    });
}

void FinalizingUpdateController::probeUntilAnswered()
{
    // The daemon ends its process after its reply; the service manager starts
    // it again, and until then connections are refused.
    timer_(kPause, this, [this] {
        probeRestartedDaemon().then(this, [this](Result<bool> answered) {
            if (!answered.ok() || !answered.value())
                return probeUntilAnswered();
            finalized_ = true;
            emit changed();
        });
    });
}

Task<Done> FinalizingUpdateController::sendRestartForUpdate()
{
    auto attempt = std::make_shared<RestartAttempt>();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    attempt->socket = socket;
    using Phase = RestartAttempt::Phase;

    connect(socket, &QWebSocket::connected, socket, [this, attempt, socket] {
        if (attempt->phase != Phase::Connecting)
            return;
        attempt->phase = Phase::AwaitingReply;
        socket->sendTextMessage(kRestartFrame);
        timer_(kReplyTimeout, this, [attempt] {
            if (attempt->phase == Phase::AwaitingReply)
                attempt->fail(QStringLiteral("The daemon did not answer RESTART within 5 s."));
        });
    });
    connect(socket, &QWebSocket::textMessageReceived, socket, [this, attempt](const QString &frame) {
        if (attempt->phase != Phase::AwaitingReply)
            return;
        const FinalizeRestartReply reply = FinalizeRestartReply::read(frame);
        if (reply.kind == FinalizeRestartReply::Kind::Rejected)
            return attempt->fail(reply.message);
        if (reply.kind != FinalizeRestartReply::Kind::Accepted)
            return;
        attempt->phase = Phase::AwaitingClose;
        // A daemon that stays up after accepting still counts; we close ourselves.
        timer_(kCloseTimeout, this, [attempt] {
            if (attempt->phase == Phase::AwaitingClose)
                attempt->end(Done {});
        });
    });
    // Once the connection has ended no reply can come, so waiting on would
    // only delay the next attempt.
    auto ended = [attempt](Error why) {
        if (attempt->phase == Phase::AwaitingClose)
            attempt->end(Done {});
        else
            attempt->end(std::move(why));
    };
    connect(socket, &QWebSocket::disconnected, socket, [ended] {
        ended(Error::program(QStringLiteral("The daemon closed the connection before it answered RESTART.")));
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
        [ended, socket](QAbstractSocket::SocketError) { ended(Error::system(socket->errorString())); });

    timer_(kConnectTimeout, this, [attempt] {
        if (attempt->phase == Phase::Connecting)
            attempt->fail(QStringLiteral("No connection to the daemon within 900 ms."));
    });
    socket->open(daemonUrl());
    return attempt->outcome.task();
}

Task<bool> FinalizingUpdateController::probeRestartedDaemon()
{
    auto probe = std::make_shared<Probe>();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    probe->socket = socket;
    connect(socket, &QWebSocket::connected, socket, [probe] { probe->end(true); });
    connect(socket, &QWebSocket::disconnected, socket, [probe] { probe->end(false); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
        [probe](QAbstractSocket::SocketError) { probe->end(false); });
    timer_(kConnectTimeout, this, [probe] { probe->end(false); });
    socket->open(daemonUrl());
    return probe->outcome.task();
}

} // namespace twk::sessions
