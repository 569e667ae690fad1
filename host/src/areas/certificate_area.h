#pragma once

#include "channels/method_channel.h"
#include "platform/certs/certificate_installer.h"

#include <QString>

#include <functional>
#include <optional>

namespace twk::host {

// Certificate trust: installs the root the daemon made into the system's and
// the user's trust stores.
class CertificateArea {
public:
    // Runs one installation on a worker thread; nothing on success.
    using Install = std::function<std::optional<certs::InstallError>(const QString &pem)>;

    // By default the real installer, with the environment's settings read at each call.
    CertificateArea();
    explicit CertificateArea(Install install)
        : install_(std::move(install))
    { }

    void installCertificate(const QString &pem, channels::ChannelReply reply);

private:
    Install install_;
};

} // namespace twk::host
