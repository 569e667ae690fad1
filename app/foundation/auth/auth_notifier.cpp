#include "auth/auth_notifier.h"

#include "auth/api_error_message.h"
#include "auth/auth_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuth, "twk.auth")

namespace twk::auth {

AuthNotifier::AuthNotifier(AuthService *service, std::function<void()> restartAppCallback, QObject *parent)
    : QObject(parent), service_(service), restartAppCallback_(std::move(restartAppCallback))
{
}

void AuthNotifier::setState(AuthState next)
{
    previous_ = state_;
    state_ = std::move(next);
    emit changed();
}

void AuthNotifier::login(const QString &email, const QString &password, std::function<void()> done)
{
    setState(AuthState::loading());
    service_->requestLogin(email, password, [this, done](Result<QString> r) {
        // No de-duplication: the state follows whichever request finishes last.
        setState(r.ok() ? AuthState::authenticated(r.value()) : AuthState::error(r.error().textForm()));
        if (done)
            done();
    });
}

void AuthNotifier::registerAccount(const QString &email, const QString &password, const QString &passwordAgain,
                                   const std::optional<QString> &nickname, Completion<bool> done)
{
    setState(AuthState::loading());
    const QString trimmed = nickname ? nickname->trimmed() : QString();
    const QString username = trimmed.isEmpty() ? email : trimmed;
    service_->requestRegistration(username, email, password, passwordAgain, [this, done](Result<QString> r) {
        if (r.ok()) {
            setState(AuthState::initial());
            if (done)
                done(!r.value().isEmpty());
            return;
        }
        qCWarning(lcAuth).noquote() << "Registration failed: " + r.error().textForm();
        setState(AuthState::error(stripExceptionPrefix(r.error())));
        if (done)
            done(false);
    });
}

void AuthNotifier::restoreSession(Completion<bool> done)
{
    service_->validateStoredLogin([this, done](Result<std::optional<StoredLogin>> r) {
        if (!r.ok()) {
            qCCritical(lcAuth).noquote() << "Restoring the session failed: " + r.error().textForm();
            if (done)
                done(false);
            return;
        }
        if (!r.value()) {
            if (done)
                done(false);
            return;
        }
        setState(AuthState::authenticated(r.value()->sessionToken));
        if (done)
            done(true);
    });
}

void AuthNotifier::logout(std::function<void()> done)
{
    auto finish = [this, done]() {
        setState(AuthState::initial());
        service_->clearStoredLogin([this, done](Result<Done> cleared) {
            if (!cleared.ok())
                qCWarning(lcAuth).noquote() << "Local logout cleanup failed: " + cleared.error().textForm();
            // The callback may replace the container that owns this notifier.
            auto restart = restartAppCallback_;
            emit loggedOut();
            if (done)
                done();
            if (restart)
                restart();
        });
    };
    if (!state_.token) {
        finish();
        return;
    }
    service_->remoteLogout(*state_.token, [finish](Result<Done> r) {
        if (!r.ok())
            qCWarning(lcAuth).noquote() << "Remote logout failed: " + r.error().textForm();
        finish();
    });
}

void AuthNotifier::login(const QString &email, const QString &password)
{
    login(email, password, std::function<void()>());
}

void AuthNotifier::registerAccount(const QString &email, const QString &password, const QString &passwordAgain,
                                   const QString &nickname)
{
    registerAccount(email, password, passwordAgain,
                    nickname.isNull() ? std::nullopt : std::optional<QString>(nickname),
                    [this](Result<bool> r) { emit registrationFinished(r.ok() && r.value()); });
}

void AuthNotifier::restoreSession()
{
    restoreSession([this](Result<bool> r) { emit sessionRestored(r.ok() && r.value()); });
}

void AuthNotifier::logout()
{
    logout(std::function<void()>());
}

} // namespace twk::auth
