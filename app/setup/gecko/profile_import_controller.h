#pragma once

#include "daemon_certificate.h"
#include "root/screen_controller.h"

#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace twk::channels {
class ChannelMessenger;
}

namespace twk::setup {

// "Import it for me": on this platform the root can go straight into the
// certificate databases of the shown browsers' profiles, when the user asks.
// Fetches the PEM from the daemon, then the host's importCertificateIntoFirefox
// with the browsers' ids; the host finds their profiles itself. Busy from the
// press until the host answers; the outcome is one line, `statusText` on
// success, `errorText` on failure.
class ProfileImportController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    struct State {
        bool busy = false;
        QString statusText;
        QString errorText;
        bool operator==(const State &) const = default;
    };

    explicit ProfileImportController(QObject *parent = nullptr);

    // The fetch; by default GET_CERT to the scope's daemon address.
    void setFetcher(CertificateFetcher fetch) { fetch_ = std::move(fetch); }
    // The host's channels; the scope's when none is set.
    void setMessenger(channels::ChannelMessenger *messenger) { messenger_ = messenger; }

    const State &state() const { return state_; }
    bool busy() const { return state_.busy; }
    QString statusText() const { return state_.statusText; }
    QString errorText() const { return state_.errorText; }

    // The line for a host reply that imported into `imported` profiles.
    static QString importedText(int imported, int failed);

    // Ignored while busy.
    Q_INVOKABLE void importInto(const QStringList &ids);

signals:
    void changed();

private:
    void setState(State next);
    void finish(State next);

    State state_;
    CertificateFetcher fetch_;
    QPointer<channels::ChannelMessenger> messenger_;
};

} // namespace twk::setup
