#pragma once

#include "async/task.h"
#include "auth/auth_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace twk::auth {

class AuthService;

// Holds the sign-in state and drives sign-in, registration, restoring a stored
// login and sign-out. QML reads the state; the token stays on the C++ side.
class AuthNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the root scope")
    Q_PROPERTY(twk::auth::AuthStatus status READ status NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
public:
    AuthNotifier(AuthService *service, std::function<void()> restartAppCallback, QObject *parent = nullptr);

    const AuthState &state() const { return state_; }
    const std::optional<AuthState> &previousState() const { return previous_; }
    AuthStatus status() const { return state_.status; }
    QString statusText() const { return authStatusText(state_.status); }
    QString errorMessage() const { return state_.errorMessage.value_or(QString()); }
    bool isAuthenticated() const { return state_.status == AuthStatus::Authenticated; }
    bool isLoading() const { return state_.status == AuthStatus::Loading; }

    // Done once the state shows the outcome; never fails.
    Task<Done> signIn(const QString &email, const QString &password);
    // True when the backend accepted the registration; nobody is signed in after it.
    Task<bool> registerAccount(const QString &email, const QString &password, const QString &passwordAgain,
        const std::optional<QString> &nickname);
    // True when a stored login was confirmed by the backend; never fails.
    Task<bool> restoreStoredLogin();
    // Always completes; ends by calling the restart callback.
    void logout(std::function<void()> done);

    Q_INVOKABLE void login(const QString &email, const QString &password);
    Q_INVOKABLE void registerAccount(
        const QString &email, const QString &password, const QString &passwordAgain, const QString &nickname);
    Q_INVOKABLE void restoreSession();
    Q_INVOKABLE void logout();

signals:
    void changed();
    void registrationFinished(bool accepted);
    void sessionRestored(bool restored);
    void loggedOut();

private:
    void setState(AuthState next);

    AuthService *service_;
    std::function<void()> restartAppCallback_;
    AuthState state_;
    std::optional<AuthState> previous_;
};

} // namespace twk::auth
