#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace twk::host::certs {
class NssDatabase;
}

namespace twk::host::setup {

// One diagnostic line; the default writes it to standard output.
using LogSink = std::function<void(const QString &)>;
void printLine(const QString &line);

enum class TrustDomain { Admin, User };

struct TrustedCertificate {
    QString commonName;
    int commonNameStatus = 0;
    QString subjectSummary;
    int trustCopyStatus = 0;
    // Absent: the certificate is trusted as a root by default.
    std::optional<QList<QVariantMap>> trustSettings;
    // DER SubjectPublicKeyInfo: a root of another key is a stale one.
    QByteArray publicKey;
};

struct TrustDomainListing {
    static constexpr int kNoTrustSettings = -25263;
    int status = 0; // 0, kNoTrustSettings, or another failure
    QList<TrustedCertificate> certificates;
};

// The certificates that carry trust settings in one domain.
class TrustStore {
public:
    virtual ~TrustStore() = default;
    virtual TrustDomainListing copyCertificates(TrustDomain domain) = 0;
};

// The Linux trust store: a directory of trusted roots per domain (the admin
// domain is the system anchor directory; the user domain is optional). Every
// certificate there is a trust anchor, so none has settings of its own.
class DirectoryTrustStore : public TrustStore {
public:
    static constexpr int kMaxFiles = 1000;
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    DirectoryTrustStore(QString adminDir, QString userDir, LogSink log = printLine);
    TrustDomainListing copyCertificates(TrustDomain domain) override;

    // The certificates of PEM text; an empty list when there is none.
    static QList<TrustedCertificate> parsePem(const QByteArray &pem);

private:
    QString adminDir_;
    QString userDir_;
    LogSink log_;
};

// True when a trusted root named "Tarnwick" with the daemon's root key is in
// the admin or the user domain, and the NSS database holds that key under
// our nickname as well (Chromium-family browsers trust only that). An
// unknown daemon root or a missing certutil is false.
bool isTWKRootCAInstalled(TrustStore &store, const std::optional<QByteArray> &daemonRootKey, certs::NssDatabase &nss,
    const LogSink &log = printLine);
bool checkTrustDomain(
    TrustStore &store, TrustDomain domain, const QString &label, const QByteArray &daemonRootKey, const LogSink &log);

// The public key of the first of `paths` that holds a PEM certificate and is
// owned by root or by this user (the daemon's copy lies in /tmp, where anyone
// may put a file first).
std::optional<QByteArray> readRootPublicKey(const QStringList &paths);

} // namespace twk::host::setup
