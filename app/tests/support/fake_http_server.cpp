/*
 * Accepts local connections, gathers bytes per socket until a whole request is there, records it
 * and sends back what the handler returns. Each socket has its own buffer, and the parsing starts
 * afresh on every read until headers and body are complete. The response is written at once or
 * after a delay, and the connection then closes.
 */
#include "support/fake_http_server.h"

#include <QTcpSocket>
#include <QTimer>

namespace twk::test {

namespace {
// 1,048,576 bytes, counted over headers and body together; a connection that sends more is
// aborted.
constexpr int kMaxRequestBytes = 1 << 20;
}

// Names match in any letter case and the first match wins; a missing header gives an empty array.
QByteArray FakeHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

bool FakeHttpServer::start()
{
    // Port 0 lets the system choose a free port, so baseUrl() has a usable port only after this
    // succeeds.
    return server_.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
}

FakeHttpServer::Response FakeHttpServer::json(
    int status, const QByteArray &body, QList<QPair<QByteArray, QByteArray>> headers)
{
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    return {status, headers, body, false};
}

void FakeHttpServer::onConnection()
{
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        // Shared with the lambda below, which keeps the buffer alive between reads.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer]() {
            buffer->append(socket->readAll());
            if (buffer->size() > kMaxRequestBytes) {
                socket->abort();
                return;
            }
            const int headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request req;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.path = first.value(1);
            qsizetype length = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                req.headers.append({name, value});
                if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            // The 4 is the blank line's "\r\n\r\n". With headerEnd 40 and a length of 10, parsing
            // waits for 54 bytes. Without a Content-Length the body is taken as empty.
            if (buffer->size() < headerEnd + 4 + length)
                return;
            req.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            // Recorded before the handler runs, so requests() already includes the current one.
            requests_.append(req);
            const Response res = handler_ ? handler_(req) : Response {404, {}, {}, false};
            // Copies the response, because a delayed answer runs after this function has returned.
            auto answer = [socket, res]() {
                if (res.dropConnection) {
                    socket->abort();
                    return;
                }
                QByteArray out = "HTTP/1.1 " + QByteArray::number(res.status) + " Status\r\n";
                for (const auto &[k, v] : res.headers)
                    out += k + ": " + v + "\r\n";
                out += "Content-Length: " + QByteArray::number(res.body.size()) + "\r\nConnection: close\r\n\r\n";
                out += res.body;
                socket->write(out);
                // Closes only after the written bytes have gone out, whereas abort() would discard
                // them.
                socket->disconnectFromHost();
            };
            if (res.delayMs > 0)
                QTimer::singleShot(res.delayMs, socket, answer); // gone with the socket
            else
                answer();
        });
    }
}

} // namespace twk::test
