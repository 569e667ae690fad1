#pragma once

#include "daemon_certificate.h"
#include "root/screen_controller.h"

#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace twk::setup {

// The "Save certificate" action of the Gecko-family screens: fetch the PEM
// from the daemon, ask where to save it (`locationWanted`; CertificateSaver.qml
// answers with its save dialog), write it. Busy from the press until the
// file is written, the dialog cancelled or the road failed; a failure is
// logged as "<logName>.saveCertificate failed: …" and shown as `errorText`.
// A cancelled dialog ends busy without an error.
class CertificateSaveController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString logName READ logName WRITE setLogName NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile CONSTANT)
    Q_PROPERTY(QUrl suggestedFolder READ suggestedFolder CONSTANT)
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)
public:
    static inline const QString kSuggestedName = QStringLiteral("Tarnwick Certificate.pem");

    struct State {
        bool busy = false;
        QString errorText;
        bool operator==(const State &) const = default;
    };

    explicit CertificateSaveController(QObject *parent = nullptr);

    // The fetch; by default GET_CERT to the scope's daemon address.
    void setFetcher(CertificateFetcher fetch) { fetch_ = std::move(fetch); }

    const State &state() const { return state_; }
    QString logName() const { return logName_; }
    void setLogName(const QString &name);
    bool busy() const { return state_.busy; }
    QString errorText() const { return state_.errorText; }
    // The suggested name in the user's documents folder (else home).
    QUrl suggestedFile() const;
    QUrl suggestedFolder() const;
    // The one accepted type group: label "Certificate", files .pem, .crt, .cer.
    QStringList nameFilters() const;

    // Ignored while busy.
    Q_INVOKABLE void save();
    // The save dialog's answer.
    Q_INVOKABLE void locationChosen(const QUrl &file);
    Q_INVOKABLE void locationCancelled();

signals:
    void changed();
    // Ask the user where to save; answer with locationChosen or locationCancelled.
    void locationWanted();

private:
    void setState(State next);
    Task<std::optional<QString>> chooseCertificateSaveLocation();
    CertificateFetcher fetcher() const;

    State state_;
    QString logName_;
    CertificateFetcher fetch_;
    std::optional<Promise<std::optional<QString>>> location_;
};

} // namespace twk::setup
