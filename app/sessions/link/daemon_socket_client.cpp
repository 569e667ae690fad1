#include "link/daemon_socket_client.h"

#include "channels/extensions_channel.h"
#include "daemon/daemon_frames.h"
#include "root/provider_container.h"
#include "templates/json_reading.h"
#include "twk/common/log_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QWebSocket>

#include <cmath>

Q_LOGGING_CATEGORY(lcSessionLink, "twk.sessions.link")

namespace twk::sessions {

using daemonlink::word;

namespace {

// Outside text (frames, agent output) goes into a log line escaped, so that
// it cannot forge lines of its own.
QString escaped(const QString &text)
{
    return QString::fromStdString(common::escapeForLog(text.toStdString()));
}

// A JSON value as text (a number gives its decimal text); none for null or absent.
std::optional<QString> textOf(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return json::textOf(value);
}

QString textOrDefault(const QJsonValue &value, const QString &fallback)
{
    const std::optional<QString> text = textOf(value);
    return text && !text->isEmpty() ? *text : fallback;
}

QString replyText(const channels::ChannelResult &r)
{
    if (r.isValue())
        return r.value().isNull() ? QStringLiteral("null") : r.value().toString();
    if (r.isError())
        return QStringLiteral("ChannelError(%1, %2)").arg(r.error().code, r.error().message);
    return QStringLiteral("No implementation found for the extensions channel");
}

} // namespace

QString webSocketStatusText(WebSocketStatus status)
{
    return QStringLiteral("WebSocketStatus.") +
        QString::fromLatin1(QMetaEnum::fromType<WebSocketStatus>().valueToKey(int(status)));
}

DaemonSocketClient::DaemonSocketClient(root::ProviderContainer &container)
    : DaemonSocketClient(Options {container.config().daemonUrl, container.messenger(),
                             [guard = QPointer<root::ProviderContainer>(&container)]() {
                                 if (guard && guard->overrides().openMainScreenCallback)
                                     guard->overrides().openMainScreenCallback();
                             }},
          &container)
{ }

DaemonSocketClient::DaemonSocketClient(Options options, QObject *parent)
    : QObject(parent)
    , options_(std::move(options))
    , sessionErrorCompleter_(std::make_shared<SharedOutcome<QString>>())
{ }

DaemonSocketClient::~DaemonSocketClient()
{
    dispose();
}

void DaemonSocketClient::setStatus(WebSocketStatus next)
{
    if (status_ == next)
        return;
    status_ = next;
    emit statusChanged();
}

void DaemonSocketClient::renewSessionError()
{
    sessionErrorCompleter_ = std::make_shared<SharedOutcome<QString>>();
}

void DaemonSocketClient::connect()
{
    if (disposed_ || status_ == WebSocketStatus::connected)
        return;
    renewSessionError();
    closeSocket();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_ = socket;
    // Each handler first checks that the signal is from the current socket:
    // an old one may still report its end after a reconnection.
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &frame) {
        if (socket == socket_)
            handleDaemonMessage(frame);
    });
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket]() {
        if (socket != socket_)
            return;
        const QStringList frames = std::exchange(pending_, {});
        for (const QString &frame : frames)
            socket->sendTextMessage(frame);
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, socket](QAbstractSocket::SocketError) {
            if (socket == socket_)
                onStreamError(socket->errorString());
        });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket]() {
        if (socket == socket_)
            onStreamDone();
    });
    socket->open(options_.url);
    setStatus(WebSocketStatus::connected);
}

void DaemonSocketClient::closeSocket()
{
    pending_.clear();
    awaitingReply_.clear();
    QWebSocket *socket = std::exchange(socket_, nullptr);
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void DaemonSocketClient::sendFrame(const QString &text)
{
    if (!socket_)
        return;
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->sendTextMessage(text);
    else
        pending_.append(text);
}

Task<QString> DaemonSocketClient::callProxy(const QString &method)
{
    Promise<QString> done;
    auto reply = [done](const channels::ChannelResult &r) {
        done.resolve(r.isValue() ? Result<QString>(replyText(r)) : Result<QString>(Error::system(replyText(r))));
    };
    if (!options_.messenger) {
        reply(channels::ChannelResult::notImplemented());
        return done.task();
    }
    channels::ExtensionsChannel(options_.messenger).invoke(method, this, reply);
    return done.task();
}

Task<Done> DaemonSocketClient::sendStart(
    const QString &authToken, qint64 durationSeconds, const QString &templateId, bool resume)
{
    if (status_ != WebSocketStatus::connected)
        return Task<Done>::ready(Done {});
    startCompleter_ = std::make_shared<SharedOutcome<SessionStartResult>>();
    return callProxy(QStringLiteral("startProxy"))
        .then(this,
            [this, authToken, durationSeconds, templateId, resume, start = startCompleter_](Result<QString> proxied) {
                if (proxied.ok())
                    qCInfo(lcSessionLink).noquote() << "[Proxy] startProxy returned:" << proxied.value();
                else
                    qCInfo(lcSessionLink).noquote() << "[Proxy] Failed to start proxy:" << proxied.error().message;
                // A new start's proxy answer never holds START back (the start
                // gates have checked the machine); a resumed session whose web
                // cannot reach the filter would be a countdown over nothing.
                if (resume && (!proxied.ok() || proxied.value() != QLatin1String("true"))) {
                    start->resolve(SessionStartResult {false,
                        tr("The focus filter could not be brought back: this computer's web traffic cannot be sent "
                           "to it.")});
                    return;
                }
                sendFrame(
                    daemonlink::frameText(daemonlink::startCommand(templateId, authToken, durationSeconds, resume)));
                if (socket_)
                    awaitingReply_.push_back(start);
                qCInfo(lcSessionLink) << "Sent START command";
            });
}

Task<SessionStartResult> DaemonSocketClient::startResult()
{
    if (!startCompleter_)
        return Task<SessionStartResult>::failed(
            Error::program(QStringLiteral("_startCompleter was never initialized")));
    Promise<SessionStartResult> first;
    startCompleter_->join().then(this, [first](Result<SessionStartResult> r) { first.resolve(std::move(r)); });
    sessionErrorCompleter_->join().then(this, [first](Result<QString> code) {
        if (code.ok())
            first.resolve(SessionStartResult {false, code.value()});
    });
    return first.task();
}

Task<Done> DaemonSocketClient::sendStopAndWait()
{
    stopCompleter_ = std::make_shared<SharedOutcome<Done>>();
    qCInfo(lcSessionLink) << "sendStop called";
    if (status_ == WebSocketStatus::connected)
        sendFrame(daemonlink::frameText(daemonlink::stopCommand()));
    // The daemon does not answer STOP.
    stopCompleter_->resolve(Done {});
    return stopProxy();
}

Task<Done> DaemonSocketClient::stopProxy()
{
    return callProxy(QStringLiteral("stopProxy")).then(this, [](Result<QString> proxied) {
        if (proxied.ok())
            qCInfo(lcSessionLink).noquote() << "[Proxy] stopProxy returned:" << proxied.value();
        else
            qCInfo(lcSessionLink).noquote() << "[Proxy] Failed to stop proxy:" << proxied.error().message;
    });
}

Task<QString> DaemonSocketClient::sessionError()
{
    return sessionErrorCompleter_->join();
}

void DaemonSocketClient::completeStart(SessionStartResult result)
{
    if (startCompleter_)
        startCompleter_->resolve(std::move(result));
}

void DaemonSocketClient::completeSessionError(const std::optional<QString> &code)
{
    if (code)
        sessionErrorCompleter_->resolve(*code);
}

void DaemonSocketClient::handleDaemonMessage(const QString &frame)
{
    qCInfo(lcSessionLink).noquote() << "Received:" << escaped(frame);
    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8(), &parseError);
    if (!doc.isObject()) {
        qCWarning(lcSessionLink).noquote()
            << "Dropped a frame that is not a JSON object:"
            << (doc.isNull() ? parseError.errorString() : QStringLiteral("not an object"));
        return;
    }
    const QJsonObject outer = doc.object();
    const std::optional<QString> actionText = textOf(outer.value(word(common::kReplyActionKey)));
    const QString action = actionText ? actionText->toUpper() : QString();
    const bool success = outer.value(word(common::kReplySuccessKey)) == QJsonValue(true);

    if (action == word(common::kStartAction)) {
        const SessionStartResult result = success
            ? SessionStartResult {true, QString()}
            : SessionStartResult {false,
                  textOrDefault(outer.value(word(common::kReplyMessageKey)), QStringLiteral("Agent failed to start"))};
        if (awaitingReply_.empty()) {
            completeStart(result);
            return;
        }
        const auto answered = awaitingReply_.front();
        awaitingReply_.pop_front();
        answered->resolve(result);
        return;
    }
    if (action == word(common::kEventAction)) {
        const QJsonValue message = outer.value(word(common::kReplyMessageKey));
        if (!message.isString()) {
            qCInfo(lcSessionLink) << "Failed to parse inner JSON: Message is not a text";
            return;
        }
        handleAgentEvent(message.toString());
        return;
    }
    // Neither of these is sent by our daemon; kept so a daemon that does is understood.
    if (action == word(common::kStopAction) && success) {
        if (stopCompleter_)
            stopCompleter_->resolve(Done {});
        renewSessionError();
        startCompleter_ = std::make_shared<SharedOutcome<SessionStartResult>>();
        return;
    }
    if (outer.value(QLatin1String("status")) == QJsonValue(QStringLiteral("closed"))) {
        renewSessionError();
        if (socket_)
            socket_->close(QWebSocketProtocol::CloseCodeGoingAway);
        setStatus(WebSocketStatus::closed);
        if (options_.openMainScreen)
            options_.openMainScreen();
    }
}

void DaemonSocketClient::handleAgentEvent(const QString &message)
{
    QJsonParseError parseError {};
    const QJsonDocument inner = QJsonDocument::fromJson(message.toUtf8(), &parseError);
    if (!inner.isObject()) {
        qCInfo(lcSessionLink).noquote() << "Failed to parse inner JSON:"
                                        << (inner.isNull() ? parseError.errorString()
                                                           : QStringLiteral("not an object"));
        return;
    }
    const QJsonObject event = inner.object();
    qCInfo(lcSessionLink).noquote() << "Parsed message:"
                                    << escaped(QString::fromUtf8(inner.toJson(QJsonDocument::Compact)));
    if (!event.contains(word(common::kEventActionTypeKey)))
        return;
    const QString actionType = textOf(event.value(word(common::kEventActionTypeKey))).value_or(QString());
    const QString type = textOf(event.value(word(common::kEventTypeKey))).value_or(QString());
    const std::optional<QString> code = textOf(event.value(word(common::kEventCodeKey)));

    if (actionType == word(common::kStartSessionEvent)) {
        if (type == word(common::kEventError)) {
            qCInfo(lcSessionLink).noquote()
                << "Error occurred while starting the focus session." << escaped(code.value_or(QStringLiteral("null")));
            const QJsonValue userMessage = event.value(word(common::kEventMessageKey));
            const QJsonValue reason = userMessage.isUndefined() || userMessage.isNull()
                ? event.value(word(common::kEventCodeKey))
                : userMessage;
            completeStart({false, textOrDefault(reason, QStringLiteral("The focus session failed to start."))});
            completeSessionError(code);
            renewSessionError();
        } else if (type == word(common::kEventSuccess)) {
            qCInfo(lcSessionLink) << "Started live focus session!";
            completeStart({true, std::nullopt});
        } else {
            qCInfo(lcSessionLink).noquote() << "Unhandled type for StartSession:" << escaped(type);
        }
        return;
    }
    if (type == word(common::kEventError)) {
        completeSessionError(code);
        qCInfo(lcSessionLink).noquote() << "Error occurred with the focus session."
                                        << escaped(code.value_or(QStringLiteral("null")));
    } else if (type == word(common::kEventSuccess)) {
        qCInfo(lcSessionLink) << "Ignoring success message for now...";
    } else {
        qCInfo(lcSessionLink).noquote() << "Unhandled type:" << escaped(type);
    }
}

void DaemonSocketClient::onStreamError(const QString &error)
{
    qCInfo(lcSessionLink).noquote() << error;
    // The socket's own end follows an error; the error alone decides.
    channelEnded();
}

void DaemonSocketClient::onStreamDone()
{
    qCInfo(lcSessionLink) << "Bye";
    channelEnded();
}

void DaemonSocketClient::channelEnded()
{
    // The channel is over: the next connect() opens a new one, so a later
    // START does not go to a dead channel and wait for ever.
    closeSocket();
    setStatus(WebSocketStatus::idle);
    renewSessionError();
    if (options_.openMainScreen)
        options_.openMainScreen();
}

void DaemonSocketClient::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    if (socket_) {
        socket_->disconnect(this);
        socket_->close();
    }
    closeSocket();
}

} // namespace twk::sessions
