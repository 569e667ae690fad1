#include "daemon_request.h"

#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <memory>

namespace twk::setup {

QJsonObject daemonCommand(const QString &action)
{
    return QJsonObject {{QStringLiteral("action"), action}, {QStringLiteral("payload"), QJsonObject {}}};
}

Task<QJsonObject> daemonRequest(QObject *owner, const QUrl &url, const QJsonObject &command,
    std::function<bool(const QJsonObject &)> ends, std::chrono::milliseconds timeout)
{
    Promise<QJsonObject> answer;
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, owner);
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    auto finished = std::make_shared<bool>(false);
    auto end = [socket, answer, finished](Result<QJsonObject> outcome) {
        if (*finished)
            return;
        *finished = true;
        socket->disconnect();
        socket->close();
        socket->deleteLater();
        answer.resolve(std::move(outcome));
    };
    auto connected = std::make_shared<bool>(false);
    QObject::connect(socket, &QWebSocket::connected, socket, [socket, timer, command, timeout, connected]() {
        *connected = true;
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
        timer->start(timeout);
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [end, ends](const QString &text) {
        const QJsonDocument frame = QJsonDocument::fromJson(text.toUtf8());
        if (frame.isObject() && ends(frame.object()))
            end(frame.object());
    });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [end, socket, connected]() {
        end(Error::system(*connected ? QStringLiteral("Connection closed before response") : socket->errorString()));
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
        [end, socket](QAbstractSocket::SocketError) { end(Error::system(socket->errorString())); });
    QObject::connect(timer, &QTimer::timeout, socket,
        [end, timeout]() { end(Error::system(QStringLiteral("No reply within %1 ms").arg(timeout.count()))); });
    socket->open(url);
    return answer.task();
}

} // namespace twk::setup
