#include "registration_controller.h"

#include "account_routes.h"
#include "auth/api_error_message.h"
#include "auth/auth_notifier.h"
#include "legal/legal_dialog_controller.h"
#include "root/app_navigator.h"
#include "sign_in/sign_in_controller.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRegistration, "twk.account.registration")

namespace twk::account {

namespace {
// The foundation module's resources hold the legal documents.
const QString kDocumentRoot = QStringLiteral(":/qt/qml/Tarnwick/Foundation/");
} // namespace

RegistrationController::RegistrationController(QObject *parent)
    : root::ScreenController(parent)
{ }

std::optional<QString> RegistrationController::validateRegistrationPassword(const QString &password)
{
    if (password.isEmpty())
        return tr("Please enter your password");
    if (password.size() < 6)
        return tr("Password must be at least 6 characters");
    return std::nullopt;
}

std::optional<QString> RegistrationController::validateConfirmPassword(
    const QString &confirmation, const QString &password)
{
    if (confirmation.isEmpty())
        return tr("Please confirm your password");
    if (confirmation != password)
        return tr("Passwords do not match");
    return std::nullopt;
}

QString RegistrationController::consentHintFor(bool termsOfServiceRead, bool privacyPolicyRead)
{
    if (!termsOfServiceRead && !privacyPolicyRead)
        return tr("Please read both documents to continue");
    if (!termsOfServiceRead)
        return tr("Please read the Terms of Service");
    if (!privacyPolicyRead)
        return tr("Please read the Privacy Policy");
    return {};
}

QString RegistrationController::bannerText() const
{
    return state_.errorMessage.isEmpty() ? tr("Registration failed") : state_.errorMessage;
}

bool RegistrationController::busy() const
{
    return state_.submitting || (auth() && auth()->isLoading());
}

QString RegistrationController::termsAsset() const
{
    return legal::LegalDialogController::kTermsAsset;
}

QString RegistrationController::privacyAsset() const
{
    return legal::LegalDialogController::kPrivacyAsset;
}

void RegistrationController::onServicesChanged(const root::ScreenServices &previous)
{
    if (previous.auth != auth()) {
        disconnect(authConnection_);
        if (auth())
            authConnection_ =
                connect(auth(), &twk::auth::AuthNotifier::changed, this, &RegistrationController::onAuthChanged);
    }
    emit changed();
}

void RegistrationController::setState(State next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

void RegistrationController::showError(const QString &message)
{
    State next = state_;
    next.errorVisible = true;
    next.errorMessage = message;
    setState(next);
}

void RegistrationController::onAuthChanged()
{
    emit changed(); // busy follows the status
    // A running registration shows its own outcome once the overlay has closed.
    if (!auth() || state_.submitting)
        return;
    const auto &previous = auth()->previousState();
    const auto &current = auth()->state();
    if ((previous && previous->status == current.status) || current.status != twk::auth::AuthStatus::Error)
        return;
    showError(current.errorMessage.value_or(tr("Registration failed. Please try again.")));
}

bool RegistrationController::submit(
    const QString &email, const QString &password, const QString &confirmation, const QString &nickname)
{
    if (state_.submitting)
        return false;
    if (!state_.ageConfirmed) {
        showError(tr("You must confirm you are at least 18 years old"));
        return false;
    }
    if (!state_.termsAccepted) {
        showError(tr("You must read and accept the Terms of Service and Privacy Policy"));
        return false;
    }
    State next = state_;
    next.emailError = SignInController::validateLoginEmail(email).value_or(QString());
    next.passwordError = validateRegistrationPassword(password).value_or(QString());
    next.confirmError = validateConfirmPassword(confirmation, password).value_or(QString());
    setState(next);
    if (!next.emailError.isEmpty() || !next.passwordError.isEmpty() || !next.confirmError.isEmpty() || !auth())
        return false;

    const QString trimmedEmail = email.trimmed();
    const QString trimmedNickname = nickname.trimmed();
    next.submitting = true;
    next.errorVisible = false;
    next.errorMessage.clear();
    setState(next);

    auto requested = auth()->registerAccount(trimmedEmail, password, confirmation,
        trimmedNickname.isEmpty() ? std::nullopt : std::optional<QString>(trimmedNickname));
    // A screen that is gone does nothing more: it is the receiver.
    requested.then(this, [this, trimmedEmail](Result<bool> r) {
        State done = state_;
        done.submitting = false;
        if (!r.ok()) {
            qCWarning(lcRegistration).noquote() << "register failed: " + r.error().textForm();
            done.errorVisible = true;
            done.errorMessage = twk::auth::stripExceptionPrefix(r.error());
        } else if (r.value()) {
            done.succeeded = true;
            done.registeredEmail = trimmedEmail;
        } else {
            done.errorVisible = true;
            done.errorMessage = auth() && auth()->state().errorMessage ? *auth()->state().errorMessage
                                                                       : tr("Registration failed. Please try again.");
        }
        setState(done);
        if (done.succeeded)
            emit registered();
    });
    return true;
}

void RegistrationController::toggleAge()
{
    State next = state_;
    next.ageConfirmed = !next.ageConfirmed;
    if (next.ageConfirmed)
        next.errorVisible = false;
    setState(next);
}

void RegistrationController::toggleTerms()
{
    if (!termsEnabled())
        return;
    State next = state_;
    next.termsAccepted = !next.termsAccepted;
    if (next.termsAccepted)
        next.errorVisible = false;
    setState(next);
}

void RegistrationController::markTermsOfServiceRead()
{
    State next = state_;
    next.termsOfServiceRead = true;
    setState(next);
}

void RegistrationController::markPrivacyPolicyRead()
{
    State next = state_;
    next.privacyPolicyRead = true;
    setState(next);
}

QString RegistrationController::documentText(const QString &asset) const
{
    // Only the two documents: the asset name comes from QML.
    if (asset != termsAsset() && asset != privacyAsset())
        return {};
    const auto text = legal::LegalDialogController::readDocument(kDocumentRoot + asset);
    if (!text.ok()) {
        qCWarning(lcRegistration).noquote() << "Loading " + asset + " failed: " + text.error().textForm();
        return {};
    }
    return text.value();
}

void RegistrationController::openSignIn()
{
    if (navigator())
        navigator()->replaceNamed(AccountRoutes::kSignIn);
}

} // namespace twk::account
