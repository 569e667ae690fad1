#pragma once

#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace twk::setup::test {

// A daemon stand-in on a free loopback port: to each request it answers the
// frames of `answer` (none: silence), then closes when `hangUp` is set.
class FakeDaemon {
public:
    FakeDaemon()
        : server(QStringLiteral("fake-daemon"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket *s = server.nextPendingConnection()) {
                s->setParent(&server);
                QObject::connect(s, &QWebSocket::textMessageReceived, s, [this, s](const QString &request) {
                    requests << request;
                    for (const QString &frame : answer)
                        s->sendTextMessage(frame);
                    if (hangUp)
                        s->close();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://localhost:%1/ws").arg(server.serverPort())); }

    QWebSocketServer server;
    QStringList answer;
    bool hangUp = false;
    QStringList requests;
};

} // namespace twk::setup::test
