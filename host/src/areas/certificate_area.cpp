#include "areas/certificate_area.h"

#include "platform/browsers/firefox_detector.h"

#include <QThreadPool>

namespace twk::host {

namespace {

std::variant<certs::ProfileImportResult, certs::InstallError> importIntoDetectedProfiles(
    const QString &pem, const QStringList &ids)
{
    QStringList profiles;
    const browsers::FirefoxDetector detector;
    for (const browsers::FirefoxInstallation &installation : detector.detect()) {
        if (ids.contains(installation.id))
            profiles << installation.profileDirs;
    }
    return certs::importIntoGeckoProfiles(certs::TrustStoreSettings::fromEnvironment(), pem, profiles);
}

} // namespace

CertificateArea::CertificateArea()
    : install_([](const QString &pem) {
        const auto settings = certs::TrustStoreSettings::fromEnvironment();
        certs::CertificateInstaller installer(
            settings, std::make_shared<certs::PkexecAdministratorHelper>(settings.pkexec));
        return installer.install(pem);
    })
    , profileImport_(importIntoDetectedProfiles)
{ }

int CertificateArea::realPasswordPrompts()
{
    const auto settings = certs::TrustStoreSettings::fromEnvironment();
    return certs::CertificateInstaller(settings, std::make_shared<certs::PkexecAdministratorHelper>(settings.pkexec))
        .passwordPrompts();
}

void CertificateArea::installCertificate(const QString &pem, channels::ChannelReply reply)
{
    // The administrator prompt may stay on screen for minutes: the window
    // keeps painting meanwhile, and installations still run one at a time.
    QThreadPool::globalInstance()->start([install = install_, pem, reply]() {
        if (const auto error = install(pem))
            return reply.error(error->code, error->message);
        reply.success();
    });
}

void CertificateArea::importCertificateIntoFirefox(
    const QString &pem, const QStringList &ids, channels::ChannelReply reply)
{
    // certutil runs once per profile: off the main thread, like installations.
    QThreadPool::globalInstance()->start([import = profileImport_, pem, ids, reply]() {
        const auto outcome = import(pem, ids);
        if (const auto *error = std::get_if<certs::InstallError>(&outcome))
            return reply.error(error->code, error->message);
        const auto &result = std::get<certs::ProfileImportResult>(outcome);
        reply.success(
            QVariantMap {{QStringLiteral("imported"), result.imported}, {QStringLiteral("failed"), result.failed}});
    });
}

} // namespace twk::host
