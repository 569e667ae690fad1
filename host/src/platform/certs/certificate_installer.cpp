#include "platform/certs/certificate_installer.h"

#include "platform/certs/nss_database.h"
#include "platform/tools/qt_tool_request.h"

#include "twk/common/pem.h"
#include "twk/common/settings.h"
#include "twk/common/environment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextStream>

#include <cstdio>

namespace twk::host::certs {

namespace {

QString envOr(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

void logLine(const QString &line)
{
    std::fprintf(stdout, "[CertInstall] %s\n", qPrintable(line));
    std::fflush(stdout);
}

InstallError certutilMissing()
{
    return {QStringLiteral("CERTUTIL_MISSING"), certutilMissingMessage()};
}

} // namespace

TrustStoreSettings TrustStoreSettings::fromEnvironment()
{
    TrustStoreSettings s;
    // The same store and command as the daemon's INSTALL_CERT.
    s.trustDir = QString::fromStdString(common::trustDirectory());
    s.refresh = QString::fromStdString(common::trustRefreshCommand());
    s.certutil = envOr(common::kEnvCertutil, common::kDefaultCertutil);
    s.nssDb = envOr(common::kEnvNssDb, QDir::home().filePath(common::kDefaultNssDbInHome));
    s.tempDir = envOr(common::kEnvCertTmpDir, QDir::tempPath());
    s.pkexec = envOr(common::kEnvPkexec, common::kDefaultPkexec);
    return s;
}

QString TrustStoreSettings::certificatePath() const
{
    return QDir(trustDir).filePath(QStringLiteral("Tarnwick.crt"));
}

std::optional<QByteArray> certificateDer(const QString &pem)
{
    const QByteArray utf8 = pem.toUtf8();
    const auto der = common::certificateDerFromPem(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!der)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(der->data()), qsizetype(der->size()));
}

CertificateInstaller::CertificateInstaller(TrustStoreSettings settings, std::shared_ptr<AdministratorHelper> admin)
    : settings_(std::move(settings))
    , admin_(std::move(admin))
{ }

std::optional<InstallError> CertificateInstaller::install(const QString &pem)
{
    std::lock_guard lock(mutex_);
    // A name of its own, created exclusively with mode 0600 and removed when
    // this call ends, whatever its outcome.
    QTemporaryFile received(QDir(settings_.tempDir).filePath(QStringLiteral("twk-ca-XXXXXX.pem")));
    if (!received.open())
        return InstallError {QStringLiteral("CERT_WRITE_FAILED"), received.errorString()};
    const QByteArray bytes = pem.toUtf8();
    if (received.write(bytes) != bytes.size() || !received.flush())
        return InstallError {QStringLiteral("CERT_WRITE_FAILED"), received.errorString()};

    const auto der = certificateDer(pem);
    if (!der)
        return InstallError {QStringLiteral("CERT_PARSE_FAILED"), QStringLiteral("Invalid certificate data")};
    // Chromium-family browsers trust the NSS database, not the system store:
    // without certutil the root would be half installed. Asked before any
    // administrator prompt.
    CertutilNssDatabase nss(settings_.certutil, settings_.nssDb);
    if (nss.certutil().isEmpty())
        return certutilMissing();

    // The trust store takes PEM with its markers, whatever form arrived.
    QTemporaryFile normalised(QDir(settings_.tempDir).filePath(QStringLiteral("twk-ca-XXXXXX.crt")));
    const std::string normalisedPem = common::pemFromDer(std::vector<std::uint8_t>(der->begin(), der->end()));
    const QByteArray out = QByteArray::fromStdString(normalisedPem);
    if (!normalised.open() || normalised.write(out) != out.size() || !normalised.flush())
        return InstallError {QStringLiteral("CERT_WRITE_FAILED"), normalised.errorString()};

    const ToolResult add = admin_->run(QStringLiteral("install"),
        {QStringLiteral("-D"), QStringLiteral("-m"), QStringLiteral("0644"), normalised.fileName(),
            settings_.certificatePath()});
    switch (add.outcome) {
    case ToolResult::Outcome::Succeeded:
        break;
    case ToolResult::Outcome::Dismissed:
        return InstallError {QStringLiteral("CERT_AUTH_CANCELLED"), QStringLiteral("User cancelled authorization")};
    case ToolResult::Outcome::HelperMissing:
        return InstallError {QStringLiteral("CERT_SCRIPT_FAILED"), QStringLiteral("Failed to create AppleScript")};
    default:
        return InstallError {QStringLiteral("CERT_ADD_FAILED"),
            add.text().empty() ? QStringLiteral("Unknown error") : tools::toolText(add).left(2000)};
    }

    // From here the certificate stays in the trust directory whatever follows.
    const ToolResult refresh = admin_->run(settings_.refresh, {});
    if (refresh.outcome == ToolResult::Outcome::Dismissed)
        return InstallError {QStringLiteral("CERT_AUTH_CANCELLED"), QStringLiteral("User cancelled authorization")};
    if (!refresh.ok())
        return InstallError {QStringLiteral("CERT_TRUST_FAILED"),
            QStringLiteral("SecTrustSettingsSetTrustSettings failed: %1").arg(refresh.exitCode)};

    // The user's own database: no administrator rights.
    std::optional<QString> failed = nss.create();
    if (!failed)
        failed = nss.addRoot(normalised.fileName());
    if (failed) {
        logLine(*failed);
        return InstallError {QStringLiteral("CERT_NSS_FAILED"), failed->left(2000)};
    }
    return std::nullopt;
}

std::variant<ProfileImportResult, InstallError> importIntoGeckoProfiles(
    const TrustStoreSettings &settings, const QString &pem, const QStringList &profileDirs)
{
    const auto der = certificateDer(pem);
    if (!der)
        return InstallError {QStringLiteral("CERT_PARSE_FAILED"), QStringLiteral("Invalid certificate data")};
    if (resolveProgram(settings.certutil).isEmpty())
        return certutilMissing();

    QTemporaryFile file(QDir(settings.tempDir).filePath(QStringLiteral("twk-ca-XXXXXX.crt")));
    const QByteArray out =
        QByteArray::fromStdString(common::pemFromDer(std::vector<std::uint8_t>(der->begin(), der->end())));
    if (!file.open() || file.write(out) != out.size() || !file.flush())
        return InstallError {QStringLiteral("CERT_WRITE_FAILED"), file.errorString()};

    ProfileImportResult result;
    for (const QString &dir : profileDirs) {
        if (!QFileInfo::exists(QDir(dir).filePath(QStringLiteral("cert9.db"))))
            continue;
        const auto failed = CertutilNssDatabase(settings.certutil, dir).addRoot(file.fileName());
        if (failed)
            logLine(*failed);
        (failed ? result.failed : result.imported) << dir;
    }
    return result;
}

} // namespace twk::host::certs
