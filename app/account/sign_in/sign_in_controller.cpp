#include "sign_in_controller.h"

#include "auth/auth_notifier.h"
#include "root/app_navigator.h"

#include <QTimer>

namespace twk::account {

SignInController::SignInController(QObject *parent) : QObject(parent) {}

std::optional<QString> SignInController::validateLoginEmail(const QString &email)
{
    if (email.isEmpty())
        return QStringLiteral("Please enter your email");
    if (!email.contains(QLatin1Char('@')))
        return QStringLiteral("Please enter a valid email");
    return std::nullopt;
}

std::optional<QString> SignInController::validateSignInPassword(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Please enter your password");
    return std::nullopt;
}

bool SignInController::signingIn() const
{
    return auth_ && auth_->isLoading();
}

QObject *SignInController::authObject() const
{
    return auth_.data();
}

void SignInController::setAuthObject(QObject *auth)
{
    setAuth(qobject_cast<auth::AuthNotifier *>(auth));
}

QObject *SignInController::navigatorObject() const
{
    return navigator_.data();
}

void SignInController::setNavigatorObject(QObject *navigator)
{
    setNavigator(qobject_cast<root::AppNavigator *>(navigator));
}

void SignInController::setAuth(auth::AuthNotifier *auth)
{
    if (auth == auth_)
        return;
    disconnect(authConnection_);
    auth_ = auth;
    if (auth_)
        authConnection_ = connect(auth_, &auth::AuthNotifier::changed, this, &SignInController::onAuthChanged);
    emit dependenciesChanged();
    emit changed();
}

void SignInController::setNavigator(root::AppNavigator *navigator)
{
    if (navigator == navigator_)
        return;
    navigator_ = navigator;
    emit dependenciesChanged();
}

void SignInController::setState(State next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

void SignInController::start()
{
    if (started_)
        return;
    started_ = true;
    // Never inside set-up itself.
    QTimer::singleShot(0, this, &SignInController::startupCheck);
}

void SignInController::startupCheck()
{
    if (!auth_) {
        State next = state_;
        next.loading = false;
        setState(next);
        emit formReleased();
        return;
    }
    startupCheckRunning_ = true;
    QPointer<SignInController> self(this);
    auth_->restoreSession([self](Result<bool> r) {
        // A screen that is gone does nothing more.
        if (!self)
            return;
        self->startupCheckRunning_ = false;
        if (r.ok() && r.value() && self->auth_ && self->auth_->state().token) {
            // The form stays hidden until the route is replaced.
            self->resumeWith(*self->auth_->state().token);
            return;
        }
        State next = self->state_;
        next.loading = false;
        self->setState(next);
        emit self->formReleased();
        // After the next frame.
        QTimer::singleShot(0, self, [self]() {
            if (self && self->launchUpdateCheck_)
                self->launchUpdateCheck_();
        });
    });
}

bool SignInController::submit(const QString &email, const QString &password)
{
    State next = state_;
    next.emailError = validateLoginEmail(email).value_or(QString());
    next.passwordError = validateSignInPassword(password).value_or(QString());
    setState(next);
    if (!next.emailError.isEmpty() || !next.passwordError.isEmpty() || !auth_)
        return false;
    if (auth_->isLoading())
        return false; // the button ignores presses while a request runs
    auth_->login(email, password, std::function<void()>());
    return true;
}

void SignInController::onAuthChanged()
{
    emit changed(); // signingIn follows the status
    if (startupCheckRunning_ || !auth_)
        return;
    const auto &previous = auth_->previousState();
    const auto &current = auth_->state();
    if (previous && previous->status == current.status)
        return;
    if (current.status == auth::AuthStatus::Authenticated) {
        State next = state_;
        next.errorVisible = false;
        setState(next);
        resumeWith(current.token.value_or(QString()));
    } else if (current.status == auth::AuthStatus::Error) {
        State next = state_;
        next.errorVisible = true;
        setState(next);
    }
}

void SignInController::resumeWith(const QString &token)
{
    if (resume_) {
        resume_(*this, token);
        return;
    }
    if (launchUpdateCheck_)
        launchUpdateCheck_();
    openMain();
}

void SignInController::openMain()
{
    if (navigator_)
        navigator_->replaceNamed(root::AppNavigator::kMain);
}

} // namespace twk::account
