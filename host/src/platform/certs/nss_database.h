#pragma once

#include "platform/tools/tool_runner.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace twk::host::certs {

// The nickname our root carries in NSS databases.
inline const QString kNssNickname = QStringLiteral("Tarnwick");

// certutil's absence, in the words the user reads: it is how the root gets
// into the databases that Chromium-family browsers and Gecko profiles trust.
QString certutilMissingMessage();

// What an NSS database keeps under one nickname.
struct NssListing {
    bool certutilFound = true;
    QByteArray pem; // every certificate under the nickname; empty when none
    QString detail; // certutil's own words when it listed none
};

// One NSS database ("sql:" folder), read and written with certutil. Its
// calls block on certutil: not on the main thread.
class NssDatabase {
public:
    virtual ~NssDatabase() = default;
    virtual QString location() const = 0;
    virtual NssListing certificatesNamed(const QString &nickname) = 0;
};

// The user's database (~/.pki/nssdb) or a Gecko profile's folder.
class CertutilNssDatabase : public NssDatabase {
public:
    CertutilNssDatabase(
        QString certutil, QString folder, std::shared_ptr<tools::ToolRunner> runner = tools::systemToolRunner());

    QString location() const override { return folder_; }
    NssListing certificatesNamed(const QString &nickname) override;

    // The absolute certutil, or empty when there is none.
    QString certutil() const;
    // Creates the database (mode 0700 folder, empty password) unless it exists;
    // nothing on success, else certutil's words.
    std::optional<QString> create();
    // Adds the PEM file's root under kNssNickname with trust "C,,".
    std::optional<QString> addRoot(const QString &pemFile);

private:
    QString certutil_;
    QString folder_;
    std::shared_ptr<tools::ToolRunner> runner_;
};

} // namespace twk::host::certs
