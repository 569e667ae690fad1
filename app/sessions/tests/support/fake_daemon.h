#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>

namespace twk::test {

// The daemon's side: a WebSocket server on loopback that records frames.
class FakeDaemon : public QObject {
public:
    FakeDaemon()
        : server_(QStringLiteral("fake-daemon"), QWebSocketServer::NonSecureMode)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QWebSocketServer::newConnection, this, [this]() {
            QWebSocket *peer = server_.nextPendingConnection();
            peers.append(peer);
            connect(peer, &QWebSocket::textMessageReceived, this, [this, peer](const QString &f) {
                frames.append(f);
                if (onFrame)
                    onFrame(peer, f);
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://localhost:%1/ws").arg(server_.serverPort())); }
    void send(const QString &frame) { peers.last()->sendTextMessage(frame); }

    // Answers a frame, when set.
    std::function<void(QWebSocket *peer, const QString &frame)> onFrame;
    QWebSocketServer server_;
    QList<QWebSocket *> peers;
    QStringList frames;
};

} // namespace twk::test
