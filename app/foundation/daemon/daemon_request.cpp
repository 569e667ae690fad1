#include "daemon/daemon_request.h"

#include "daemon/daemon_frames.h"

#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

namespace twk::daemonlink {

namespace {

// How long a closed connection may take to say goodbye before it is dropped.
constexpr std::chrono::milliseconds kCloseLinger {1000};

// One request: its socket, its waits and its one outcome. A child of the
// request's owner, so that it goes with it.
class RequestRun : public QObject {
public:
    RequestRun(QObject *owner, RequestWaits waits, RequestTimer timer)
        : QObject(owner)
        , socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
        , waits_(waits)
        , timer_(std::move(timer))
    { }

    // Without a command: a probe, whose reply is its own clean close.
    Task<RequestOutcome> run(const QUrl &url, std::optional<QJsonObject> command, FrameReader read)
    {
        command_ = std::move(command);
        read_ = std::move(read);
        connect(socket_, &QWebSocket::connected, this, [this] { onConnected(); });
        connect(socket_, &QWebSocket::disconnected, this, [this] { onDisconnected(); });
        connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError e) { onError(e); });
        connect(socket_, &QWebSocket::textMessageReceived, this, [this](const QString &frame) { onText(frame); });
        connect(socket_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &) {
            finish(RequestFailure {RequestFailure::Kind::BinaryFrame, {}});
        });
        if (waits_.connect)
            timer_(*waits_.connect, this, [this] {
                if (phase_ == Phase::Connecting)
                    finish(RequestFailure {RequestFailure::Kind::ConnectTimedOut, {}});
            });
        socket_->open(url);
        return outcome_.task();
    }

private:
    enum class Phase { Connecting, AwaitingReply, AwaitingClose, Ended };

    void onConnected()
    {
        if (phase_ != Phase::Connecting)
            return;
        phase_ = Phase::AwaitingReply;
        if (command_)
            socket_->sendTextMessage(frameText(*command_));
        else
            socket_->close();
        if (waits_.reply)
            timer_(*waits_.reply, this, [this] {
                if (phase_ == Phase::AwaitingReply)
                    finish(RequestFailure {RequestFailure::Kind::ReplyTimedOut, {}});
            });
    }

    void onText(const QString &frame)
    {
        if (phase_ != Phase::AwaitingReply || !command_)
            return;
        switch (read_(frame)) {
        case FrameVerdict::Pass:
            return;
        case FrameVerdict::Reply:
            return finish(frame);
        case FrameVerdict::ReplyThenClose:
            break;
        }
        phase_ = Phase::AwaitingClose;
        reply_ = frame;
        // A daemon that stays up after its reply still gave it; we close ourselves.
        timer_(waits_.close, this, [this] {
            if (phase_ == Phase::AwaitingClose)
                finish(reply_);
        });
    }

    void onDisconnected()
    {
        switch (phase_) {
        case Phase::Connecting:
            return finish(RequestFailure {RequestFailure::Kind::Unreachable, socket_->errorString()});
        case Phase::AwaitingReply:
            if (!command_)
                return finish(QString());
            return finish(RequestFailure {RequestFailure::Kind::ClosedBeforeReply, {}});
        case Phase::AwaitingClose:
            return finish(reply_);
        case Phase::Ended:
            return;
        }
    }

    void onError(QAbstractSocket::SocketError error)
    {
        // The peer hanging up is the connection's end, reported as such by
        // the disconnection that follows.
        if (phase_ != Phase::Connecting && error == QAbstractSocket::RemoteHostClosedError)
            return;
        if (phase_ == Phase::AwaitingClose)
            return finish(reply_);
        finish(RequestFailure {RequestFailure::Kind::Unreachable, socket_->errorString()});
    }

    void finish(RequestOutcome outcome)
    {
        if (phase_ == Phase::Ended)
            return;
        phase_ = Phase::Ended;
        socket_->disconnect(this);
        if (socket_->state() == QAbstractSocket::ConnectedState) {
            // A normal close. The socket outlives this request until the close
            // frame has gone out (deleting it sooner would drop the frame),
            // but nobody waits for the peer's answer.
            socket_->setParent(nullptr);
            connect(socket_, &QWebSocket::disconnected, socket_, &QObject::deleteLater);
            QTimer::singleShot(kCloseLinger, socket_, &QObject::deleteLater);
            socket_->close();
        } else {
            socket_->abort();
        }
        outcome_.resolve(std::move(outcome));
        deleteLater();
    }

    QWebSocket *socket_;
    RequestWaits waits_;
    RequestTimer timer_;
    std::optional<QJsonObject> command_;
    FrameReader read_;
    Phase phase_ = Phase::Connecting;
    QString reply_;
    Promise<RequestOutcome> outcome_;
};

} // namespace

RequestTimer qtRequestTimer()
{
    return [](std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) {
        QTimer::singleShot(delay, context, std::move(callback));
    };
}

FrameReader objectReader(std::function<bool(const QJsonObject &)> isReply)
{
    return [isReply = std::move(isReply)](const QString &text) {
        const QJsonDocument frame = QJsonDocument::fromJson(text.toUtf8());
        return frame.isObject() && isReply(frame.object()) ? FrameVerdict::Reply : FrameVerdict::Pass;
    };
}

Task<RequestOutcome> sendRequest(QObject *owner, const QUrl &url, const QJsonObject &command, FrameReader read,
    RequestWaits waits, RequestTimer timer)
{
    auto *run = new RequestRun(owner, waits, std::move(timer));
    return run->run(url, command, std::move(read));
}

Task<QJsonObject> daemonRequest(QObject *owner, const QUrl &url, const QJsonObject &command,
    std::function<bool(const QJsonObject &)> ends, std::chrono::milliseconds timeout)
{
    return sendRequest(owner, url, command, objectReader(std::move(ends)), RequestWaits {{}, timeout})
        .then(owner, [timeout](Result<RequestOutcome> outcome) -> Result<QJsonObject> {
            if (!outcome.ok())
                return outcome.error();
            if (const QString *reply = std::get_if<QString>(&outcome.value()))
                return QJsonDocument::fromJson(reply->toUtf8()).object();
            const RequestFailure &failure = std::get<RequestFailure>(outcome.value());
            switch (failure.kind) {
            case RequestFailure::Kind::ClosedBeforeReply:
                return Error::system(QStringLiteral("Connection closed before response"));
            case RequestFailure::Kind::ConnectTimedOut:
            case RequestFailure::Kind::ReplyTimedOut:
                return Error::system(QStringLiteral("No reply within %1 ms").arg(timeout.count()));
            case RequestFailure::Kind::BinaryFrame:
                return Error::system(QStringLiteral("The daemon sent a binary frame"));
            case RequestFailure::Kind::Unreachable:
                break;
            }
            return Error::system(failure.message);
        });
}

Task<bool> probeDaemon(QObject *owner, const QUrl &url, RequestWaits waits, RequestTimer timer)
{
    auto *run = new RequestRun(owner, waits, std::move(timer));
    return run->run(url, std::nullopt, {}).then(owner, [](Result<RequestOutcome> outcome) {
        return outcome.ok() && std::holds_alternative<QString>(outcome.value());
    });
}

} // namespace twk::daemonlink
