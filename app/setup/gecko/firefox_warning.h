#pragma once

#include "async/task.h"
#include "firefox_detection.h"
#include "firefox_installation.h"
#include "firefox_warning_mute_store.h"
#include "root/screen_controller.h"

#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace twk::setup {

// The state of FirefoxWarningDialog: the browsers it shows, their wording,
// and busy while the certificate is saved (`saving`, from the dialog's
// saver) or the browsers are being muted (which stays on until it closes).
// It asks its dialog to close with an outcome; nothing else closes it.
class FirefoxWarningController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    // Entries as the host's "detectFirefox" reply holds them, read by the same
    // rules; for QML and tests. C++ sets installations directly.
    Q_PROPERTY(QVariantList entries WRITE setEntries READ entries NOTIFY changed)
    Q_PROPERTY(QStringList names READ names NOTIFY changed)
    Q_PROPERTY(QStringList ids READ ids NOTIFY changed)
    Q_PROPERTY(bool severalNames READ severalNames NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString importTitle READ importTitle NOTIFY changed)
    Q_PROPERTY(QString importHelp READ importHelp NOTIFY changed)
    Q_PROPERTY(QString affectedText READ affectedText NOTIFY changed)
    Q_PROPERTY(bool saving READ saving WRITE setSaving NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(Outcome outcome READ outcome NOTIFY changed)
public:
    enum class Outcome { None, Muted, Skipped };
    Q_ENUM(Outcome)

    struct State {
        FirefoxInstallations installations;
        bool saving = false;
        bool muting = false;
        Outcome outcome = Outcome::None;
        bool operator==(const State &) const = default;
    };

    explicit FirefoxWarningController(QObject *parent = nullptr);

    const State &state() const { return state_; }
    void setInstallations(const FirefoxInstallations &installations);
    // The mute list; the scope's when none is set.
    void setMuteStore(FirefoxWarningMuteStore *store) { store_ = store; }

    QVariantList entries() const { return entries_; }
    void setEntries(const QVariantList &entries);
    QStringList names() const { return distinctDisplayNames(state_.installations); }
    // The shown browsers' ids, in their order.
    QStringList ids() const
    {
        QStringList out;
        for (const FirefoxInstallation &i : state_.installations)
            out << i.id;
        return out;
    }
    bool severalNames() const { return names().size() > 1; }
    QString title() const;
    QString explanation() const;
    QString importTitle() const;
    QString importHelp() const;
    QString affectedText() const;
    bool saving() const { return state_.saving; }
    void setSaving(bool saving);
    bool busy() const { return state_.saving || state_.muting; }
    Outcome outcome() const { return state_.outcome; }

    // "I've already done this": mutes every browser shown, then closes with
    // Muted whatever the store answered. Ignored while busy.
    Q_INVOKABLE void muteShownBrowsers();
    // The user confirmed going on without the certificate.
    Q_INVOKABLE void skipWithoutCertificate();
    // The dialog has closed, by either action or by Escape.
    Q_INVOKABLE void dialogClosed();

signals:
    void changed();
    // The dialog closes now; `outcome` says how.
    void closeRequested();
    void finished();

private:
    void setState(State next);
    FirefoxWarningMuteStore *muteStore() const;

    State state_;
    QVariantList entries_;
    QPointer<FirefoxWarningMuteStore> store_;
};

// The dialog the warning step shows.
QUrl firefoxWarningDialogUrl();

// The warning step with its parts named: detect, leave out the muted ones,
// and show the dialog over the item that holds `screen`. Nothing when no
// browser remains, when `screen` has no item or engine, or when the dialog
// closed without an outcome.
Task<std::optional<FirefoxWarningOutcome>> runFirefoxWarning(
    QObject *screen, const FirefoxDetector &detect, FirefoxWarningMuteStore *store);

} // namespace twk::setup
