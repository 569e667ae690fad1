#include "platform/certs/certificate_installer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextStream>

#include <openssl/x509.h>

#include <cstdio>

namespace twk::host::certs {

namespace {

QString envOr(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

QString normalisedPem(const QByteArray &der)
{
    QString pem = QStringLiteral("-----BEGIN CERTIFICATE-----\n");
    const QByteArray b64 = der.toBase64();
    for (qsizetype i = 0; i < b64.size(); i += 64)
        pem += QString::fromLatin1(b64.mid(i, 64)) + QLatin1Char('\n');
    return pem + QStringLiteral("-----END CERTIFICATE-----\n");
}

void logLine(const QString &line)
{
    std::fprintf(stdout, "[CertInstall] %s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

TrustStoreSettings TrustStoreSettings::fromEnvironment()
{
    TrustStoreSettings s;
    s.trustDir = envOr("TWK_TRUST_DIR", QStringLiteral("/usr/local/share/ca-certificates"));
    s.refresh = envOr("TWK_TRUST_REFRESH", QStringLiteral("update-ca-certificates"));
    s.certutil = envOr("TWK_CERTUTIL", QStringLiteral("certutil"));
    s.nssDb = envOr("TWK_NSS_DB", QDir::home().filePath(QStringLiteral(".pki/nssdb")));
    s.tempDir = envOr("TWK_CERT_TMPDIR", QDir::tempPath());
    s.pkexec = envOr("TWK_PKEXEC", QStringLiteral("pkexec"));
    return s;
}

QString TrustStoreSettings::certificatePath() const
{
    return QDir(trustDir).filePath(QStringLiteral("Tarnwick.crt"));
}

std::optional<QByteArray> certificateDer(const QString &pem)
{
    QString text = pem;
    text.remove(QStringLiteral("-----BEGIN CERTIFICATE-----"));
    text.remove(QStringLiteral("-----END CERTIFICATE-----"));
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    const auto decoded = QByteArray::fromBase64Encoding(text.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    const QByteArray &der = decoded.decoded;
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *cert = d2i_X509(nullptr, &p, long(der.size()));
    if (!cert)
        return std::nullopt;
    X509_free(cert);
    // Trailing bytes after the certificate are not one certificate.
    if (p != reinterpret_cast<const unsigned char *>(der.constData()) + der.size())
        return std::nullopt;
    return der;
}

CertificateInstaller::CertificateInstaller(TrustStoreSettings settings, std::shared_ptr<AdministratorHelper> admin)
    : settings_(std::move(settings)), admin_(std::move(admin))
{
}

std::optional<InstallError> CertificateInstaller::install(const QString &pem)
{
    std::lock_guard lock(mutex_);
    // A name of its own, created exclusively with mode 0600 and removed when
    // this call ends, whatever its outcome.
    QTemporaryFile received(QDir(settings_.tempDir).filePath(QStringLiteral("twk-ca-XXXXXX.pem")));
    if (!received.open())
        return InstallError{QStringLiteral("CERT_WRITE_FAILED"), received.errorString()};
    const QByteArray bytes = pem.toUtf8();
    if (received.write(bytes) != bytes.size() || !received.flush())
        return InstallError{QStringLiteral("CERT_WRITE_FAILED"), received.errorString()};

    const auto der = certificateDer(pem);
    if (!der)
        return InstallError{QStringLiteral("CERT_PARSE_FAILED"), QStringLiteral("Invalid certificate data")};

    // The trust store takes PEM with its markers, whatever form arrived.
    QTemporaryFile normalised(QDir(settings_.tempDir).filePath(QStringLiteral("twk-ca-XXXXXX.crt")));
    const QByteArray out = normalisedPem(*der).toLatin1();
    if (!normalised.open() || normalised.write(out) != out.size() || !normalised.flush())
        return InstallError{QStringLiteral("CERT_WRITE_FAILED"), normalised.errorString()};

    const ToolResult add = admin_->run(QStringLiteral("install"),
                                       {QStringLiteral("-D"), QStringLiteral("-m"), QStringLiteral("0644"),
                                        normalised.fileName(), settings_.certificatePath()});
    switch (add.outcome) {
    case ToolResult::Outcome::Succeeded:
        break;
    case ToolResult::Outcome::Dismissed:
        return InstallError{QStringLiteral("CERT_AUTH_CANCELLED"), QStringLiteral("User cancelled authorization")};
    case ToolResult::Outcome::HelperMissing:
        return InstallError{QStringLiteral("CERT_SCRIPT_FAILED"), QStringLiteral("Failed to create AppleScript")};
    default:
        return InstallError{QStringLiteral("CERT_ADD_FAILED"),
                            add.output.isEmpty() ? QStringLiteral("Unknown error") : add.output.left(2000)};
    }

    // From here the certificate stays in the trust directory whatever follows.
    const ToolResult refresh = admin_->run(settings_.refresh, {});
    if (refresh.outcome == ToolResult::Outcome::Dismissed)
        return InstallError{QStringLiteral("CERT_AUTH_CANCELLED"), QStringLiteral("User cancelled authorization")};
    if (!refresh.ok())
        return InstallError{QStringLiteral("CERT_TRUST_FAILED"),
                            QStringLiteral("SecTrustSettingsSetTrustSettings failed: %1").arg(refresh.exitCode)};

    addToNssDatabase(normalised.fileName());
    return std::nullopt;
}

void CertificateInstaller::addToNssDatabase(const QString &pemFile)
{
    const QString certutil = resolveProgram(settings_.certutil);
    if (certutil.isEmpty())
        return;
    const QString db = QStringLiteral("sql:") + settings_.nssDb;
    if (!QFileInfo::exists(QDir(settings_.nssDb).filePath(QStringLiteral("cert9.db")))) {
        QDir().mkpath(settings_.nssDb);
        QFile::setPermissions(settings_.nssDb, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const ToolResult created = runTool(certutil, {QStringLiteral("-N"), QStringLiteral("--empty-password"),
                                                      QStringLiteral("-d"), db});
        if (!created.ok())
            logLine(QStringLiteral("could not create the NSS database %1: %2").arg(settings_.nssDb, created.output));
    }
    // The system store is in place; the browsers' own database is a courtesy.
    const ToolResult added = runTool(certutil, {QStringLiteral("-A"), QStringLiteral("-d"), db, QStringLiteral("-n"),
                                                QStringLiteral("Tarnwick"), QStringLiteral("-t"), QStringLiteral("C,,"),
                                                QStringLiteral("-i"), pemFile});
    if (!added.ok())
        logLine(QStringLiteral("certutil could not add the root to %1: %2").arg(settings_.nssDb, added.output));
}

} // namespace twk::host::certs
