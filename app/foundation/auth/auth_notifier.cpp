#include "auth/auth_notifier.h"

#include "auth/api_error_message.h"
#include "auth/auth_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuth, "twk.auth")

namespace twk::auth {

AuthNotifier::AuthNotifier(AuthService *service, std::function<void()> restartAppCallback, QObject *parent)
    : QObject(parent)
    , service_(service)
    , restartAppCallback_(std::move(restartAppCallback))
{ }

void AuthNotifier::setState(AuthState next)
{
    previous_ = state_;
    state_ = std::move(next);
    emit changed();
}

Task<Done> AuthNotifier::signIn(const QString &email, const QString &password)
{
    setState(AuthState::loading());
    auto requested = service_->requestLogin(email, password);
    return requested.then(this, [this](Result<QString> r) {
        // No de-duplication: the state follows whichever request finishes last.
        setState(r.ok() ? AuthState::authenticated(r.value()) : AuthState::error(r.error().textForm()));
    });
}

Task<bool> AuthNotifier::registerAccount(
    const QString &email, const QString &password, const QString &passwordAgain, const std::optional<QString> &nickname)
{
    setState(AuthState::loading());
    const QString trimmed = nickname ? nickname->trimmed() : QString();
    const QString username = trimmed.isEmpty() ? email : trimmed;
    auto requested = service_->requestRegistration(username, email, password, passwordAgain);
    return requested.then(this, [this](Result<QString> r) {
        if (r.ok()) {
            setState(AuthState::initial());
            return !r.value().isEmpty();
        }
        qCWarning(lcAuth).noquote() << "Registration failed: " + r.error().textForm();
        setState(AuthState::error(stripExceptionPrefix(r.error())));
        return false;
    });
}

Task<bool> AuthNotifier::restoreStoredLogin()
{
    auto validated = service_->validateStoredLogin();
    return validated.then(this, [this](Result<std::optional<StoredLogin>> r) {
        if (!r.ok()) {
            qCCritical(lcAuth).noquote() << "Restoring the session failed: " + r.error().textForm();
            return false;
        }
        if (!r.value())
            return false;
        setState(AuthState::authenticated(r.value()->sessionToken));
        return true;
    });
}

void AuthNotifier::logout(std::function<void()> done)
{
    auto finish = [this, done]() {
        setState(AuthState::initial());
        auto cleared = service_->clearStoredLogin();
        cleared.then(this, [this, done](Result<Done> r) {
            if (!r.ok())
                qCWarning(lcAuth).noquote() << "Local logout cleanup failed: " + r.error().textForm();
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
    auto remote = service_->remoteLogout(*state_.token);
    remote.then(this, [finish](Result<Done> r) {
        if (!r.ok())
            qCWarning(lcAuth).noquote() << "Remote logout failed: " + r.error().textForm();
        finish();
    });
}

void AuthNotifier::login(const QString &email, const QString &password)
{
    signIn(email, password);
}

void AuthNotifier::registerAccount(
    const QString &email, const QString &password, const QString &passwordAgain, const QString &nickname)
{
    auto registered = registerAccount(
        email, password, passwordAgain, nickname.isNull() ? std::nullopt : std::optional<QString>(nickname));
    registered.then(this, [this](Result<bool> r) { emit registrationFinished(r.ok() && r.value()); });
}

void AuthNotifier::restoreSession()
{
    auto restored = restoreStoredLogin();
    restored.then(this, [this](Result<bool> r) { emit sessionRestored(r.ok() && r.value()); });
}

void AuthNotifier::logout()
{
    logout(std::function<void()>());
}

} // namespace twk::auth
