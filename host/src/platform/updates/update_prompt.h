#pragma once

#include "platform/updates/appcast_updater.h"

#include <QObject>
#include <QPointer>

class QQmlEngine;
class QQuickWindow;

namespace twk::host::updates {

// The host's small update window: what a user-visible check found, and the
// button that installs a verified update. The state lives here; the window
// only shows it.
class UpdatePrompt : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool canInstall READ canInstall NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    struct State {
        bool visible = false;
        QString title;
        QString message;
        bool canInstall = false;
        bool busy = false;
    };

    // `showWindow` false keeps the window off screen (tests read the state).
    UpdatePrompt(AppcastUpdater *updater, bool showWindow, QObject *parent = nullptr);
    ~UpdatePrompt() override;

    const State &state() const { return state_; }
    QString title() const { return state_.title; }
    QString message() const { return state_.message; }
    bool canInstall() const { return state_.canInstall; }
    bool busy() const { return state_.busy; }

    // A user-visible check starts: the window opens with "Checking".
    void checking();
    Q_INVOKABLE void install();
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    void onCheckFinished(AppcastUpdater::CheckKind kind, AppcastUpdater::Outcome outcome, const QString &message);
    void setState(State s);

    AppcastUpdater *updater_;
    bool showWindow_;
    State state_;
    QQmlEngine *engine_ = nullptr;
    QQuickWindow *window_ = nullptr;
};

} // namespace twk::host::updates
