#include "areas/certificate_area.h"

#include <QThreadPool>

namespace twk::host {

CertificateArea::CertificateArea()
    : install_([](const QString &pem) {
        const auto settings = certs::TrustStoreSettings::fromEnvironment();
        certs::CertificateInstaller installer(
            settings, std::make_shared<certs::PkexecAdministratorHelper>(settings.pkexec));
        return installer.install(pem);
    })
{ }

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

} // namespace twk::host
