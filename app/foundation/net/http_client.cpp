/*
 * Sends HTTP requests through Qt and hands back the answer as a Task. send() builds the request,
 * starts it and returns without waiting; the reply's finished signal, or the time-out, later
 * settles the promise both handlers share. The reply owns the body buffer and the timer, so
 * deleting it frees them too. Managers made by the factory also put the current user agent
 * override, if there is one, on their requests.
 */
#include "net/http_client.h"

#include "net/user_agent.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

namespace twk::net {

QNetworkReply *UserAgentNetworkAccessManager::createRequest(
    Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    // The request is const, so the header goes on a copy; a set override replaces any user agent
    // the caller gave.
    QNetworkRequest stamped(request);
    const QString ua = UserAgentOverride::current();
    if (!ua.isEmpty())
        stamped.setHeader(QNetworkRequest::UserAgentHeader, ua);
    return QNetworkAccessManager::createRequest(op, stamped, outgoingData);
}

QNetworkAccessManager *HttpClientFactory::newManager(QObject *parent)
{
    return new UserAgentNetworkAccessManager(parent);
}

std::optional<QByteArray> HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// For text/html; charset="utf-8" the quotes are stripped and the body is decoded as UTF-8. No
// charset, or one QStringDecoder does not know, falls back to Latin-1, which has a character for
// every byte.
QString HttpResponse::text() const
{
    QString charset;
    const auto parts = contentType.split(QLatin1Char(';'));
    for (const QString &part : parts) {
        const QString p = part.trimmed();
        if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith(QLatin1Char('"')) && charset.endsWith(QLatin1Char('"')))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromLatin1(body);
}

namespace {

HttpResponse responseOf(QNetworkReply *reply, int status)
{
    HttpResponse r;
    r.status = status;
    r.headers = reply->rawHeaderPairs();
    r.body = reply->readAll();
    r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    return r;
}

} // namespace

Task<HttpResponse> HttpClient::send(const QByteArray &verb, const QUrl &url,
    const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body, QObject *context) const
{
    // Zero means no time limit: no timer is created.
    return send(verb, url, headers, body, context, std::chrono::milliseconds::zero());
}

Task<HttpResponse> HttpClient::send(const QByteArray &verb, const QUrl &url,
    const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body, QObject *context,
    std::chrono::milliseconds timeout) const
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Qt's own transfer time-out counts only silence; our timer bounds the whole exchange.
    request.setTransferTimeout(0);

    // The buffer must stay open while the body is being uploaded. Its owner, the reply, exists
    // only after the call, hence the late setParent.
    auto *buffer = new QBuffer;
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    QNetworkReply *reply = manager_->sendCustomRequest(request, verb, buffer);
    buffer->setParent(reply);

    Promise<HttpResponse> promise;
    QPointer<QObject> guard(context);
    QTimer *timer = nullptr;
    if (timeout > std::chrono::milliseconds::zero()) {
        timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, promise, ms = timeout.count()]() {
            // The time-out settles first; the abort's own finished() then counts for nothing.
            promise.resolve(Error {Error::Kind::System,
                QStringLiteral("The server did not answer in time. Check your connection and try again."),
                QStringLiteral("no reply within %1 ms").arg(ms)});
            reply->abort();
        });
        timer->start(timeout);
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, timer, promise]() {
        if (timer)
            timer->stop();
        // Comes before the guard check so that the reply is freed on each path; deletion waits for
        // the event loop, so it can still be read below.
        reply->deleteLater();
        if (!guard)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A 404 has a status and is returned as a response; this error is only for replies without
        // one, such as a refused connection.
        if (!status.isValid()) {
            promise.resolve(Error::system(reply->errorString()));
            return;
        }
        promise.resolve(responseOf(reply, status.toInt()));
    });
    return promise.task();
}

} // namespace twk::net
