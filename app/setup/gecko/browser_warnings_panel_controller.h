#pragma once

#include "firefox_detection.h"
#include "firefox_installation.h"
#include "firefox_warning_mute_store.h"
#include "root/screen_controller.h"

#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace twk::setup {

// The browser warnings panel's state: the detected browsers and the muted
// ids, read once when it opens, then changed only by its own actions. A row
// waits for its store write (pending) and ignores taps meanwhile; no row
// changes while stale ids are being cleared (busy). A store write that
// fails leaves the muted ids, and so the row, as they were.
class BrowserWarningsPanelController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // One map per detected browser, in detection order: id, name, version,
    // path, letter, warn, pending, status.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int monitoredCount READ monitoredCount NOTIFY changed)
    Q_PROPERTY(QString monitoredBadge READ monitoredBadge NOTIFY changed)
    Q_PROPERTY(QStringList staleIds READ staleIds NOTIFY changed)
    Q_PROPERTY(QString staleTitle READ staleTitle NOTIFY changed)
public:
    struct State {
        bool loading = true;
        std::optional<QString> error;
        FirefoxInstallations installations;
        QSet<QString> muted;
        QSet<QString> pending;
        bool busy = false;
        bool operator==(const State &) const = default;
    };

    explicit BrowserWarningsPanelController(QObject *parent = nullptr);

    // Seams; the scope's host and mute list when not set.
    void setDetector(FirefoxDetector detect) { detect_ = std::move(detect); }
    void setMuteStore(FirefoxWarningMuteStore *store) { store_ = store; }

    const State &state() const { return state_; }
    bool loading() const { return state_.loading; }
    QString errorText() const { return state_.error.value_or(QString()); }
    bool busy() const { return state_.busy; }
    QVariantList rows() const;
    int monitoredCount() const;
    QString monitoredBadge() const { return QStringLiteral("%1 monitored").arg(monitoredCount()); }
    QStringList staleIds() const;
    QString staleTitle() const;

    // The first ASCII letter of `name` in upper case, or "?".
    static QString avatarLetter(const QString &name);

    Q_INVOKABLE void loadBrowserWarnings();
    // `warn` on unmutes the id, off mutes it.
    Q_INVOKABLE void toggleBrowserWarning(const QString &id, bool warn);
    Q_INVOKABLE void clearStaleDismissals(const QStringList &staleIds);

signals:
    void changed();

private:
    void setState(State next);
    FirefoxWarningMuteStore *muteStore() const;

    State state_;
    FirefoxDetector detect_;
    QPointer<FirefoxWarningMuteStore> store_;
};

} // namespace twk::setup
