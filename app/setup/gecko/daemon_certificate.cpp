#include "daemon_certificate.h"

#include "root/provider_container.h"
#include "twk/common/daemon_home.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QWebSocket>

#include <cerrno>
#include <cstring>
#include <memory>

namespace twk::setup {

namespace {

const QString kGetCert = QStringLiteral("GET_CERT");
// How long a closed connection may take to say goodbye before it is dropped.
constexpr std::chrono::milliseconds kCloseLinger {1000};

CertificateFailure unexpected(const QString &message)
{
    return {CertificateFailure::Kind::Unexpected, message};
}

// Qt's parser takes only an object or an array at the top; a frame that is a
// bare JSON value is still JSON, and passes by like any non-object.
std::optional<QJsonValue> decodeJson(const QString &frame, QString &problem)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + frame.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        problem = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not one JSON value");
        return std::nullopt;
    }
    return doc.array().first();
}

// One fetch: its socket, its waits and its one outcome.
class CertificateFetch : public QObject {
public:
    CertificateFetch(QObject *context, CertificateTimer timer)
        : QObject(context)
        , socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
        , timer_(std::move(timer))
    { }

    Task<CertificateResult<QString>> run(const QUrl &url)
    {
        connect(socket_, &QWebSocket::connected, this, [this] { onConnected(); });
        connect(socket_, &QWebSocket::disconnected, this, [this] { onDisconnected(); });
        connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError e) { onError(e); });
        connect(socket_, &QWebSocket::textMessageReceived, this, [this](const QString &frame) {
            if (std::optional<CertificateResult<QString>> read = readGetCertReply(frame))
                finish(std::move(*read));
        });
        connect(socket_, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &) { finish(unexpected(QStringLiteral("the daemon sent a binary frame"))); });
        timer_(kCertificateConnectWait, this, [this] {
            if (!connected_)
                finish(CertificateFailure {CertificateFailure::Kind::TimedOut,
                    QStringLiteral("the daemon's WebSocket did not open within 5 s")});
        });
        socket_->open(url);
        return outcome_.task();
    }

private:
    void onConnected()
    {
        connected_ = true;
        socket_->sendTextMessage(QStringLiteral(R"({"action":"GET_CERT","payload":{}})"));
        timer_(kCertificateReplyWait, this, [this] {
            finish(CertificateFailure {
                CertificateFailure::Kind::TimedOut, QStringLiteral("no GET_CERT reply within 10 s")});
        });
    }

    void onDisconnected()
    {
        if (connected_)
            finish(CertificateFailure::from({CertificateFetchError::kClosedBeforeResponse}));
        else
            finish(CertificateFailure {CertificateFailure::Kind::Unreachable, socket_->errorString()});
    }

    void onError(QAbstractSocket::SocketError error)
    {
        // The peer hanging up is the connection's end, reported as such by
        // the disconnection that follows.
        if (connected_ && error == QAbstractSocket::RemoteHostClosedError)
            return;
        finish(CertificateFailure {CertificateFailure::Kind::Unreachable, socket_->errorString()});
    }

    void finish(CertificateResult<QString> result)
    {
        if (finished_)
            return;
        finished_ = true;
        socket_->disconnect(this);
        if (socket_->state() == QAbstractSocket::ConnectedState) {
            // A normal close. The socket outlives this fetch until the close
            // frame has gone out (deleting it sooner would drop the frame),
            // but nobody waits for the peer's answer.
            socket_->setParent(nullptr);
            connect(socket_, &QWebSocket::disconnected, socket_, &QObject::deleteLater);
            QTimer::singleShot(kCloseLinger, socket_, &QObject::deleteLater);
            socket_->close();
        } else {
            socket_->abort();
        }
        outcome_.resolve(std::move(result));
        deleteLater();
    }

    QWebSocket *socket_;
    CertificateTimer timer_;
    Promise<CertificateResult<QString>> outcome_;
    bool connected_ = false;
    bool finished_ = false;
};

} // namespace

QString CertificateFailure::textForm() const
{
    switch (kind) {
    case Kind::TimedOut:
        return QStringLiteral("TimeoutException: ") + message;
    case Kind::Fetch:
        return QStringLiteral("CertificateFetchError: ") + message;
    case Kind::Unreachable:
        return QStringLiteral("WebSocketException: ") + message;
    case Kind::FileSystem:
        return QStringLiteral("FileSystemException: ") + message;
    case Kind::Unexpected:
        break;
    }
    return QStringLiteral("Exception: ") + message;
}

QString describeCertificateFetchError(const CertificateFailure &failure)
{
    switch (failure.kind) {
    case CertificateFailure::Kind::TimedOut:
        return QStringLiteral("The background service didn’t respond in time. Make sure the Tarnwick daemon is "
                              "running and try again.");
    case CertificateFailure::Kind::Fetch:
        return failure.message;
    case CertificateFailure::Kind::Unreachable:
        return QStringLiteral(
            "Couldn’t reach the background service. Make sure the Tarnwick daemon is running and try again.");
    case CertificateFailure::Kind::FileSystem:
        return QStringLiteral("Couldn’t write the certificate to that location: ") + failure.message;
    case CertificateFailure::Kind::Unexpected:
        break;
    }
    return QStringLiteral("Something went wrong while fetching the certificate. Please try again.");
}

std::optional<CertificateResult<QString>> readGetCertReply(const QString &frame)
{
    QString problem;
    const std::optional<QJsonValue> value = decodeJson(frame, problem);
    if (!value)
        return unexpected(QStringLiteral("the daemon's frame is not JSON: ") + problem);
    if (!value->isObject())
        return std::nullopt;
    const QJsonObject reply = value->toObject();
    const QJsonValue action = reply.value(QStringLiteral("Action"));
    if (!action.isString() || action.toString() != kGetCert)
        return std::nullopt;
    const QJsonValue message = reply.value(QStringLiteral("Message"));
    if (reply.value(QStringLiteral("Success")) == QJsonValue(true)) {
        if (message.isString() && !message.toString().isEmpty())
            return message.toString();
        return CertificateFailure::from({CertificateFetchError::kEmptyCertificate});
    }
    if (message.isUndefined() || message.isNull())
        return CertificateFailure::from({CertificateFetchError::kUnavailable});
    if (!message.isString())
        return unexpected(QStringLiteral("the GET_CERT reply's \"Message\" is not a text"));
    return CertificateFailure::from({message.toString()});
}

CertificateTimer qtCertificateTimer()
{
    return [](std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) {
        QTimer::singleShot(delay, context, std::move(callback));
    };
}

Task<CertificateResult<QString>> fetchDaemonCertificate(const QUrl &daemonUrl, QObject *context, CertificateTimer timer)
{
    auto *fetch = new CertificateFetch(context, std::move(timer));
    return fetch->run(daemonUrl);
}

std::optional<CertificateFailure> writeCertificateFile(const QString &path, const QString &pem)
{
    // The system's own words for what failed, without the path: QSaveFile's
    // error texts name the file.
    const auto failed = [](int error) {
        return CertificateFailure {
            CertificateFailure::Kind::FileSystem, QString::fromLocal8Bit(std::strerror(error ? error : EIO))};
    };
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return failed(errno);
    const QByteArray bytes = pem.toUtf8();
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int error = errno;
        file.cancelWriting();
        return failed(error);
    }
    errno = 0;
    if (!file.commit())
        return failed(errno);
    return std::nullopt;
}

Task<CertificateResult<bool>> writeCertificateToChosenFile(
    const QString &pem, const SaveLocationChooser &chooseCertificateSaveLocation, QObject *context)
{
    return chooseCertificateSaveLocation().then(
        context, [pem](Result<std::optional<QString>> chosen) -> CertificateResult<bool> {
            if (!chosen.ok())
                return unexpected(chosen.error().textForm());
            if (!chosen.value())
                return false;
            if (std::optional<CertificateFailure> failure = writeCertificateFile(*chosen.value(), pem))
                return *failure;
            return true;
        });
}

Task<CertificateResult<bool>> saveDaemonCertificate(
    const CertificateFetcher &fetch, const SaveLocationChooser &chooseCertificateSaveLocation, QObject *context)
{
    QPointer<QObject> guard(context);
    return fetch(context).then(context,
        [chooseCertificateSaveLocation, guard](
            Result<CertificateResult<QString>> fetched) -> Task<CertificateResult<bool>> {
            if (!fetched.ok())
                return Task<CertificateResult<bool>>::ready(
                    CertificateResult<bool>(unexpected(fetched.error().textForm())));
            if (const CertificateFailure *failure = failureOf(fetched.value()))
                return Task<CertificateResult<bool>>::ready(CertificateResult<bool>(*failure));
            return writeCertificateToChosenFile(
                std::get<QString>(fetched.value()), chooseCertificateSaveLocation, guard.data());
        });
}

CertificateFetcher daemonCertificateFetcher(const root::ProviderContainer *container)
{
    const QUrl url =
        container ? container->config().daemonUrl : QUrl(QString::fromStdString(common::daemonWebSocketUrl()));
    return [url](QObject *context) { return fetchDaemonCertificate(url, context); };
}

} // namespace twk::setup
