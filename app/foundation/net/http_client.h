#pragma once

#include "async/task.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QUrl>

#include <chrono>

namespace twk::net {

// A network access manager that stamps the process-wide user agent on every
// request it sends. Every HTTP client of App is one of these.
class UserAgentNetworkAccessManager : public QNetworkAccessManager {
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

// The one factory of HTTP clients (also used by the QML engine for its own loads).
class HttpClientFactory : public QQmlNetworkAccessManagerFactory {
public:
    static QNetworkAccessManager *newManager(QObject *parent);
    QNetworkAccessManager *create(QObject *parent) override { return newManager(parent); }
};

struct HttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString contentType;

    // Header names compare without regard to case.
    std::optional<QByteArray> header(const QByteArray &name) const;
    // Decoded by the charset of the Content-Type, Latin-1 when none is named.
    QString text() const;
};

// Sends requests and hands back status, headers and body. A reply without an
// HTTP status (refused, unreachable, reset) is a System error. No time-out
// unless one is given.
class HttpClient {
public:
    explicit HttpClient(QNetworkAccessManager *manager)
        : manager_(manager)
    { }

    // Nothing arrives once `context` is gone.
    Task<HttpResponse> send(const QByteArray &verb, const QUrl &url,
        const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body, QObject *context) const;
    // The same, aborted with a System error (the server did not answer in
    // time; the detail names `timeout`) when the whole exchange takes longer.
    Task<HttpResponse> send(const QByteArray &verb, const QUrl &url,
        const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body, QObject *context,
        std::chrono::milliseconds timeout) const;

private:
    QNetworkAccessManager *manager_;
};

} // namespace twk::net
