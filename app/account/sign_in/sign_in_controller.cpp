#include "sign_in_controller.h"

#include "auth/auth_notifier.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"

#include <QTimer>

namespace twk::account {

namespace {
SignInController::ResumeHook &defaultResume()
{
    static SignInController::ResumeHook hook;
    return hook;
}
SignInController::LaunchUpdateCheckHook &defaultLaunchUpdateCheck()
{
    static SignInController::LaunchUpdateCheckHook hook;
    return hook;
}
} // namespace

void SignInController::setDefaultHooks(ResumeHook resume, LaunchUpdateCheckHook launchUpdateCheck)
{
    defaultResume() = std::move(resume);
    defaultLaunchUpdateCheck() = std::move(launchUpdateCheck);
}

SignInController::SignInController(QObject *parent)
    : root::ScreenController(parent)
    , resume_(defaultResume())
    , launchUpdateCheck_(defaultLaunchUpdateCheck())
{ }

std::optional<QString> SignInController::validateLoginEmail(const QString &email)
{
    if (email.isEmpty())
        return tr("Please enter your email");
    if (!email.contains(QLatin1Char('@')))
        return tr("Please enter a valid email");
    return std::nullopt;
}

std::optional<QString> SignInController::validateSignInPassword(const QString &password)
{
    if (password.isEmpty())
        return tr("Please enter your password");
    return std::nullopt;
}

bool SignInController::signingIn() const
{
    return auth() && auth()->isLoading();
}

void SignInController::onServicesChanged(const root::ScreenServices &previous)
{
    if (previous.auth != auth()) {
        disconnect(authConnection_);
        if (auth())
            authConnection_ =
                connect(auth(), &twk::auth::AuthNotifier::changed, this, &SignInController::onAuthChanged);
    }
    emit changed();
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
    if (!auth()) {
        State next = state_;
        next.loading = false;
        setState(next);
        emit formReleased();
        return;
    }
    startupCheckRunning_ = true;
    QPointer<SignInController> self(this);
    auto restored = auth()->restoreStoredLogin();
    // A screen that is gone does nothing more: it is the receiver.
    restored.then(this, [self](Result<bool> r) {
        self->startupCheckRunning_ = false;
        if (r.ok() && r.value() && self->auth() && self->auth()->state().token) {
            // The form stays hidden until the route is replaced.
            self->resumeWith(*self->auth()->state().token, true);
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
    if (!next.emailError.isEmpty() || !next.passwordError.isEmpty() || !auth())
        return false;
    if (auth()->isLoading())
        return false; // the button ignores presses while a request runs
    auth()->signIn(email, password);
    return true;
}

void SignInController::onAuthChanged()
{
    emit changed(); // signingIn follows the status
    if (startupCheckRunning_ || !auth())
        return;
    const auto &previous = auth()->previousState();
    const auto &current = auth()->state();
    if (previous && previous->status == current.status)
        return;
    if (current.status == twk::auth::AuthStatus::Authenticated) {
        State next = state_;
        next.errorVisible = false;
        setState(next);
        resumeWith(current.token.value_or(QString()), false);
    } else if (current.status == twk::auth::AuthStatus::Error) {
        State next = state_;
        next.errorVisible = true;
        setState(next);
    }
}

void SignInController::resumeWith(const QString &token, bool atStartup)
{
    if (resume_) {
        resume_(*this, token, atStartup);
        return;
    }
    if (launchUpdateCheck_)
        launchUpdateCheck_();
    openMain();
}

void SignInController::openMain()
{
    if (navigator())
        navigator()->replaceNamed(root::RootProviderScope::homeRoute());
}

} // namespace twk::account
