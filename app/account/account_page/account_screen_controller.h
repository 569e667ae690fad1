#pragma once

#include "async/task.h"
#include "root/screen_controller.h"
#include "services/account_api.h"

#include <QJSValue>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace twk::account {

class ElevationProvider;

// The account page's logic: the profile it shows, the three changes, the
// unlock, sign-out and the form rules. The blocking "Saving changes" dialog
// and the snack bars are the QML's (Feedback), around runChange().
class AccountScreenController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool verified READ verified NOTIFY changed)
    Q_PROPERTY(QString pendingEmail READ pendingEmail NOTIFY changed)
    Q_PROPERTY(bool pendingPwChange READ pendingPwChange NOTIFY changed)
    Q_PROPERTY(bool elevated READ elevated NOTIFY elevatedChanged)
    Q_PROPERTY(int profileLoads READ profileLoads NOTIFY changed)
public:
    enum ChangeKind { Nickname, Email, Password };
    Q_ENUM(ChangeKind)

    struct State {
        bool loading = true;
        QString userName;
        QString email;
        bool verified = false;
        std::optional<QString> pendingEmail;
        bool pendingPwChange = false;
        int profileLoads = 0; // finished loads, so the fields can take the values
        bool operator==(const State &) const = default;
    };

    explicit AccountScreenController(QObject *parent = nullptr);

    const State &state() const { return state_; }
    bool loading() const { return state_.loading; }
    QString userName() const { return state_.userName; }
    QString email() const { return state_.email; }
    QString title() const;
    bool verified() const { return state_.verified; }
    QString pendingEmail() const { return state_.pendingEmail.value_or(QString()); }
    bool pendingPwChange() const { return state_.pendingPwChange; }
    bool elevated() const;
    int profileLoads() const { return state_.profileLoads; }

    // The first rule that fails, or an empty text.
    Q_INVOKABLE static QString validateNewPassword(const QString &text);
    // The password card's error for these two fields, or an empty text.
    Q_INVOKABLE static QString passwordFieldsError(const QString &password, const QString &confirmation);

    Q_INVOKABLE void loadProfile();
    // The change, then (when accepted) the profile again; fails only on a
    // transport error. The password change sends the new password as the
    // current one too: the page keeps no current password.
    Task<bool> runChange(ChangeKind kind, const QString &value);
    // runChange for QML: `done(accepted, errorText)`; errorText is empty unless it failed.
    Q_INVOKABLE void runChange(int kind, const QString &value, const QJSValue &done);
    Q_INVOKABLE void logSaveFailure(const QString &error, const QString &stack);
    // `done(true)` once elevated, `done(false)` for every failure.
    Q_INVOKABLE void unlock(const QString &password, const QJSValue &done);
    Q_INVOKABLE void signOut();

signals:
    void changed();
    void elevatedChanged();
    // The elevation token changed: the page leaves edit mode and reloads.
    void elevationReset();

protected:
    void onServicesChanged(const root::ScreenServices &previous) override;

private:
    void setState(State next);
    void onElevationTokenChanged();
    Task<Done> fetchProfile();

    State state_;
    QPointer<ElevationProvider> elevation_;
    QMetaObject::Connection tokenConnection_;
    QMetaObject::Connection elevatedConnection_;
    bool started_ = false;
};

} // namespace twk::account
