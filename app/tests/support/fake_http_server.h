#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace twk::test {

// A tiny HTTP/1.1 server on 127.0.0.1, port 0, for the clients' tests. Each
// request is answered by the handler; one request per connection.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };
    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool dropConnection = false; // close without answering
        int delayMs = 0; // answer (or drop) this much later, unless the client has gone
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);

    bool start();
    QUrl baseUrl() const;
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    const QList<Request> &requests() const { return requests_; }

    static Response json(int status, const QByteArray &body, QList<QPair<QByteArray, QByteArray>> headers = {});

private:
    void onConnection();

    QTcpServer server_;
    Handler handler_;
    QList<Request> requests_;
};

} // namespace twk::test
