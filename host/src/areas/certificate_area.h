#pragma once

#include "channels/method_channel.h"
#include "platform/certs/certificate_installer.h"

#include <QString>
#include <QStringList>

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

    // How often installCertificate will ask for the administrator's password
    // here (a whole number, 0 when it runs with the rights already).
    using PasswordPrompts = std::function<int()>;
    void certificatePasswordPrompts(channels::ChannelReply reply) { reply.success(passwordPrompts_()); }
    void setPasswordPrompts(PasswordPrompts prompts) { passwordPrompts_ = std::move(prompts); }

    // Imports into every profile of the detected Gecko-family browsers whose
    // id is in `ids`. The profile folders come from the host's own detection,
    // never from the caller. Replies {"imported": [folders], "failed": [folders]}.
    using ProfileImport = std::function<std::variant<certs::ProfileImportResult, certs::InstallError>(
        const QString &pem, const QStringList &ids)>;
    void importCertificateIntoFirefox(const QString &pem, const QStringList &ids, channels::ChannelReply reply);
    void setProfileImport(ProfileImport import) { profileImport_ = std::move(import); }

private:
    static int realPasswordPrompts();

    Install install_;
    ProfileImport profileImport_;
    PasswordPrompts passwordPrompts_ = realPasswordPrompts;
};

} // namespace twk::host
