#include "daemon_certificate.h"

#include "daemon/daemon_frames.h"
#include "daemon/daemon_request.h"
#include "root/provider_container.h"
#include "twk/common/daemon_locations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace twk::setup {

namespace {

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

// What a fetch that got no reply tells the user.
CertificateFailure certificateFailure(const daemonlink::RequestFailure &failure)
{
    using Kind = daemonlink::RequestFailure::Kind;
    switch (failure.kind) {
    case Kind::ConnectTimedOut:
        return {CertificateFailure::Kind::TimedOut, QStringLiteral("the daemon's WebSocket did not open within 5 s")};
    case Kind::ReplyTimedOut:
        return {CertificateFailure::Kind::TimedOut, QStringLiteral("no GET_CERT reply within 10 s")};
    case Kind::ClosedBeforeReply:
        return CertificateFailure::from({CertificateFetchError::kClosedBeforeResponse});
    case Kind::BinaryFrame:
        return unexpected(QStringLiteral("the daemon sent a binary frame"));
    case Kind::Unreachable:
        break;
    }
    return {CertificateFailure::Kind::Unreachable, failure.message};
}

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
    const QJsonValue action = reply.value(daemonlink::word(common::kReplyActionKey));
    if (!action.isString() || action.toString() != daemonlink::word(common::kGetCertAction))
        return std::nullopt;
    const QJsonValue message = reply.value(daemonlink::word(common::kReplyMessageKey));
    if (reply.value(daemonlink::word(common::kReplySuccessKey)) == QJsonValue(true)) {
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
    return daemonlink::qtRequestTimer();
}

Task<CertificateResult<QString>> fetchDaemonCertificate(const QUrl &daemonUrl, QObject *context, CertificateTimer timer)
{
    const auto settles = [](const QString &frame) {
        return readGetCertReply(frame) ? daemonlink::FrameVerdict::Reply : daemonlink::FrameVerdict::Pass;
    };
    return daemonlink::sendRequest(context, daemonUrl, daemonlink::command(common::kGetCertAction), settles,
        {kCertificateConnectWait, kCertificateReplyWait}, std::move(timer))
        .then(context, [](Result<daemonlink::RequestOutcome> outcome) -> CertificateResult<QString> {
            if (!outcome.ok())
                return unexpected(outcome.error().textForm());
            if (const auto *failure = std::get_if<daemonlink::RequestFailure>(&outcome.value()))
                return certificateFailure(*failure);
            return *readGetCertReply(std::get<QString>(outcome.value()));
        });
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
