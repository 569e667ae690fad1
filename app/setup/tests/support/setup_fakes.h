#pragma once

#include "channels/extensions_channel.h"
#include "channels/method_channel.h"
#include "support/test_support.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>

namespace twk::test {

// The host's extensions channel: every call is recorded; each method answers
// as its script says (success(true) when it has none). A script may keep the
// reply to answer it later (`held`).
class FakeSetupHost {
public:
    using Script = std::function<void(const channels::MethodCall &, channels::ChannelReply)>;

    FakeSetupHost()
    {
        messenger.setMethodCallHandler(
            channels::ExtensionsChannel::kName, [this](const channels::MethodCall &call, channels::ChannelReply reply) {
                calls << call;
                const Script script = scripts.value(call.method);
                if (script)
                    script(call, reply);
                else
                    reply.success(true);
            });
    }

    // The method answers `value` every time.
    void answer(const QString &method, const QVariant &value)
    {
        scripts[method] = [value](const channels::MethodCall &, channels::ChannelReply r) { r.success(value); };
    }
    // The method answers a ChannelError.
    void fail(const QString &method, const QString &code, const QString &message)
    {
        scripts[method] = [code, message](
                              const channels::MethodCall &, channels::ChannelReply r) { r.error(code, message); };
    }
    void notImplemented(const QString &method)
    {
        scripts[method] = [](const channels::MethodCall &, channels::ChannelReply r) { r.notImplemented(); };
    }
    // The method's reply is kept in `held` until the test answers it.
    void hold(const QString &method)
    {
        scripts[method] = [this, method](const channels::MethodCall &, channels::ChannelReply r) { held[method] = r; };
    }
    // checkSetupStatus with these flags, and the capture mechanism's word
    // (with its reason) when given.
    void status(bool ne, bool ca, bool daemon, const QString &capture = QString(), const QString &reason = QString())
    {
        QVariantMap map {{"networkExtensionEnabled", ne}, {"rootCAInstalled", ca}, {"daemonEnabled", daemon}};
        if (!capture.isNull())
            map.insert("captureMechanism", capture);
        if (!reason.isNull())
            map.insert("captureMechanismReason", reason);
        answer(QStringLiteral("checkSetupStatus"), map);
    }

    QStringList methods() const
    {
        QStringList out;
        for (const channels::MethodCall &c : calls)
            out << c.method;
        return out;
    }
    // The calls other than the status reads of the live set-up status.
    QStringList actions() const
    {
        QStringList out = methods();
        out.removeAll(QStringLiteral("checkSetupStatus"));
        out.removeAll(QStringLiteral("systemExtensionState"));
        return out;
    }
    QVariantMap argumentsOf(const QString &method, int nth = 0) const
    {
        for (const channels::MethodCall &c : calls) {
            if (c.method == method && nth-- == 0)
                return c.arguments.toMap();
        }
        return {};
    }

    channels::ChannelMessenger messenger;
    QHash<QString, Script> scripts;
    QList<channels::MethodCall> calls;
    QHash<QString, channels::ChannelReply> held;
};

// The daemon's WebSocket on a free loopback port. Each received frame's
// "action" is recorded and answered by `onCommand` when it returns an object.
class FakeSetupDaemon {
public:
    FakeSetupDaemon()
        : server(QStringLiteral("fake-daemon"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost, 0);
        port = server.serverPort();
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket *peer = server.nextPendingConnection()) {
                ++accepted;
                peer->setParent(&server);
                QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [this, peer](const QString &text) {
                    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                    frames << frame;
                    if (!onCommand)
                        return;
                    for (const QJsonObject &reply : onCommand(frame))
                        peer->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://localhost:%1/ws").arg(port)); }
    // Stops listening: later connections are refused.
    void goAway() { server.close(); }
    QStringList actions() const
    {
        QStringList out;
        for (const QJsonObject &f : frames)
            out << f.value(QStringLiteral("action")).toString();
        return out;
    }

    QWebSocketServer server;
    quint16 port = 0;
    int accepted = 0;
    QList<QJsonObject> frames;
    std::function<QList<QJsonObject>(const QJsonObject &)> onCommand;
};

// A loopback address where nothing listens (a port that was free a moment ago).
inline QUrl nobodyListening()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QUrl(QStringLiteral("ws://localhost:%1/ws").arg(probe.serverPort()));
}

} // namespace twk::test
