#pragma once

#include "platform/certs/administrator_helper.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace twk::host::certs {

// Where the certificate goes; each is a setting for tests.
struct TrustStoreSettings {
    QString trustDir; // TWK_TRUST_DIR, else /usr/local/share/ca-certificates
    QString refresh; // TWK_TRUST_REFRESH, else update-ca-certificates
    QString certutil; // TWK_CERTUTIL, else certutil
    QString nssDb; // TWK_NSS_DB, else ~/.pki/nssdb
    QString tempDir; // TWK_CERT_TMPDIR, else the process's temporary directory
    QString pkexec; // TWK_PKEXEC, else pkexec

    static TrustStoreSettings fromEnvironment();
    QString certificatePath() const; // <trustDir>/Tarnwick.crt
};

struct InstallError {
    QString code;
    QString message;
};

// What importing the root into Gecko-family profiles did, per profile folder.
struct ProfileImportResult {
    QStringList imported;
    QStringList failed;
};

// Adds the root to each profile's own certificate database (cert9.db) with
// certutil, trust "C,,". The profiles are the user's own files: no
// administrator rights. Folders without a cert9.db are skipped, never
// created: they are not (or not yet) a browser's profile.
std::variant<ProfileImportResult, InstallError> importIntoGeckoProfiles(
    const TrustStoreSettings &settings, const QString &pem, const QStringList &profileDirs);

// The DER bytes of a PEM text as the host accepts it: the BEGIN and END
// markers and line ends removed, the rest strict Base64 of one certificate.
std::optional<QByteArray> certificateDer(const QString &pem);

// installCertificate: the text is written to a private temporary file,
// parsed, copied into the trust directory and the store refreshed with
// administrator rights, then added to the user's NSS database with trust
// "C,," (created when missing). No certutil is CERTUTIL_MISSING before
// anything is written; a database certutil cannot write is CERT_NSS_FAILED.
class CertificateInstaller {
public:
    // With administrator rights: the copy into the trust directory and the
    // store's refresh.
    static constexpr int kAdministratorSteps = 2;

    CertificateInstaller(TrustStoreSettings settings, std::shared_ptr<AdministratorHelper> admin);
    // Nothing on success.
    std::optional<InstallError> install(const QString &pem);
    // How often an installation asks for the administrator's password.
    int passwordPrompts() const { return admin_->asksForPassword() ? kAdministratorSteps : 0; }

private:
    TrustStoreSettings settings_;
    std::shared_ptr<AdministratorHelper> admin_;
    static inline std::mutex mutex_; // one installation at a time: they write the same file
};

} // namespace twk::host::certs
