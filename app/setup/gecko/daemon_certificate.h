#pragma once

#include "async/task.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace twk::root {
class ProviderContainer;
}

namespace twk::setup {

// The failure this road raises itself: the daemon's answer, shown as it is.
struct CertificateFetchError {
    static inline const QString kClosedBeforeResponse = QStringLiteral("Connection closed before response");
    static inline const QString kEmptyCertificate = QStringLiteral("Empty certificate from daemon");
    static inline const QString kUnavailable = QStringLiteral("Certificate unavailable");
    QString message;
};

// Any failure on the way from the daemon to the chosen file, by what the
// user is told about it.
struct CertificateFailure {
    enum class Kind {
        TimedOut, // either wait of the fetch
        Fetch, // a CertificateFetchError
        Unreachable, // a socket error, or the WebSocket could not connect
        FileSystem, // writing the file
        Unexpected, // a frame that is not text, bad JSON, a field of the wrong type
    };
    Kind kind = Kind::Unexpected;
    QString message;

    static CertificateFailure from(const CertificateFetchError &error) { return {Kind::Fetch, error.message}; }
    // For log lines: the kind and the raw message.
    QString textForm() const;
    bool operator==(const CertificateFailure &) const = default;
};

// A value, or the failure that ended the road.
template<class T> using CertificateResult = std::variant<T, CertificateFailure>;
template<class T> const CertificateFailure *failureOf(const CertificateResult<T> &r)
{
    return std::get_if<CertificateFailure>(&r);
}

// One line for the user about `failure`.
QString describeCertificateFetchError(const CertificateFailure &failure);

// What a text frame of the daemon settles: nothing while the reply to
// GET_CERT is still to come (other actions, agent events, non-objects pass
// by), else the PEM text or the failure.
std::optional<CertificateResult<QString>> readGetCertReply(const QString &frame);

// Calls `callback` once after `delay`, unless `context` has gone by then.
using CertificateTimer = std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()>)>;
CertificateTimer qtCertificateTimer();

// Fetches the root certificate's PEM text with GET_CERT on a short
// connection of its own to the daemon at `daemonUrl`. The connection is
// closed whatever the outcome; nothing is kept between fetches. The task
// never fails: a failure is its value. The waits: for the connection, then
// for the reply once the request has gone.
inline constexpr std::chrono::milliseconds kCertificateConnectWait {5000};
inline constexpr std::chrono::milliseconds kCertificateReplyWait {10000};
Task<CertificateResult<QString>> fetchDaemonCertificate(
    const QUrl &daemonUrl, QObject *context, CertificateTimer timer = qtCertificateTimer());

// Writes `pem` to `path` whole or not at all (through a temporary file in the
// same folder, renamed over the target), replacing what the file held.
std::optional<CertificateFailure> writeCertificateFile(const QString &path, const QString &pem);

// The certificate save's two outside steps, as its callers provide them.
using CertificateFetcher = std::function<Task<CertificateResult<QString>>(QObject *context)>;
// GET_CERT to the daemon address of `container` (the program's default when none).
CertificateFetcher daemonCertificateFetcher(const root::ProviderContainer *container);
// The chosen path, or none when the user cancelled.
using SaveLocationChooser = std::function<Task<std::optional<QString>>()>;

// True when written, false when the user cancelled the save dialog.
Task<CertificateResult<bool>> writeCertificateToChosenFile(
    const QString &pem, const SaveLocationChooser &chooseCertificateSaveLocation, QObject *context);
// The fetch first, so that a fetch failure comes before any dialog; then the
// save dialog and the write.
Task<CertificateResult<bool>> saveDaemonCertificate(
    const CertificateFetcher &fetch, const SaveLocationChooser &chooseCertificateSaveLocation, QObject *context);

} // namespace twk::setup
