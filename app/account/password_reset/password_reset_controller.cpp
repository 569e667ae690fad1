#include "password_reset_controller.h"

#include "account_routes.h"
#include "net/http_client.h"
#include "root/app_navigator.h"
#include "root/provider_container.h"

#include "twk/common/account_contract.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcPasswordReset, "twk.account.reset")

namespace twk::account {

namespace {

using twk::common::checkPasswordRules;

const QByteArray kContentType = QByteArrayLiteral("Content-Type");
const QByteArray kJson = QByteArrayLiteral("application/json");

QString unreachable()
{
    return PasswordResetController::tr("Unable to reach the server. Please check your connection.");
}

twk::common::PasswordRules rulesOf(const QString &password)
{
    return checkPasswordRules(password.toStdString());
}

QString pathOf(std::string_view path)
{
    return QString::fromLatin1(path.data(), qsizetype(path.size()));
}

} // namespace

struct PasswordResetController::Reply {
    std::optional<net::HttpResponse> response; // none: the request itself failed
};

PasswordResetController::PasswordResetController(QObject *parent)
    : root::ScreenController(parent)
{ }

std::optional<QString> PasswordResetController::validateEmail(const QString &email)
{
    if (email.isEmpty())
        return tr("Please enter your email");
    if (!email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.')))
        return tr("Please enter a valid email address");
    return std::nullopt;
}

bool PasswordResetController::passwordMeetsRules(const QString &password)
{
    return rulesOf(password).all();
}

bool PasswordResetController::passwordsMatch(const QString &password, const QString &repetition)
{
    return !password.isEmpty() && password == repetition;
}

QString PasswordResetController::messageFromBody(const QByteArray &body, const QString &fallback)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return fallback;
    const QJsonObject object = doc.object();
    QJsonValue value = object.value(QStringLiteral("message"));
    if (value.isUndefined() || value.isNull())
        value = object.value(QStringLiteral("error"));
    return value.isString() ? value.toString() : fallback;
}

bool PasswordResetController::longEnough() const
{
    return rulesOf(state_.newPassword).longEnough;
}
bool PasswordResetController::hasUpper() const
{
    return rulesOf(state_.newPassword).upper;
}
bool PasswordResetController::hasLower() const
{
    return rulesOf(state_.newPassword).lower;
}
bool PasswordResetController::hasDigit() const
{
    return rulesOf(state_.newPassword).digit;
}
bool PasswordResetController::hasSpecial() const
{
    return rulesOf(state_.newPassword).special;
}

bool PasswordResetController::canUpdate() const
{
    return state_.code.complete() && passwordsMatch() && passwordMeetsRules(state_.newPassword);
}

void PasswordResetController::setEndpoint(const QUrl &apiBaseUrl, QNetworkAccessManager *network)
{
    apiBaseUrl_ = apiBaseUrl;
    network_ = network;
}

QUrl PasswordResetController::apiBaseUrl() const
{
    if (apiBaseUrl_)
        return *apiBaseUrl_;
    const root::ProviderContainer *container = scopeContainer();
    return container ? container->config().apiBaseUrl : QUrl();
}

QNetworkAccessManager *PasswordResetController::network() const
{
    if (network_)
        return network_;
    const root::ProviderContainer *container = scopeContainer();
    return container ? container->network() : nullptr;
}

void PasswordResetController::setState(State next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

void PasswordResetController::post(const QString &path, const QByteArray &body, std::function<void(const Reply &)> done)
{
    QNetworkAccessManager *manager = network();
    const QUrl base = apiBaseUrl();
    if (!manager || !base.isValid()) {
        QTimer::singleShot(0, this, [done] { done(Reply {}); });
        return;
    }
    const QUrl url(base.toString(QUrl::StripTrailingSlash) + path);
    auto sent = net::HttpClient(manager).send("POST", url, {{kContentType, kJson}}, body, this);
    // A screen that is gone gets nothing: it is the receiver.
    sent.then(this, [done, path](Result<net::HttpResponse> r) {
        if (!r.ok()) {
            qCDebug(lcPasswordReset).noquote() << "POST " + path + " failed: " + r.error().textForm();
            done(Reply {});
            return;
        }
        done(Reply {r.value()});
    });
}

bool PasswordResetController::sendResetCode(const QString &email)
{
    if (state_.sending)
        return false;
    State next = state_;
    next.emailError = validateEmail(email).value_or(QString());
    setState(next);
    if (!next.emailError.isEmpty())
        return false;
    next.email = email.trimmed();
    next.sending = true;
    next.errorMessage.reset();
    setState(next);

    const QByteArray body =
        QJsonDocument(QJsonObject {{QStringLiteral("email"), next.email}}).toJson(QJsonDocument::Compact);
    post(pathOf(twk::common::kPasswordResetInitPath), body, [this](const Reply &reply) {
        State done = state_;
        done.sending = false;
        if (!reply.response) {
            qCDebug(lcPasswordReset).noquote() << "sendResetCode failed: no reply";
            done.errorMessage = unreachable();
        } else if (reply.response->status == 200) {
            done.step = Step::TokenEntry;
            QTimer::singleShot(500, this, [this] {
                if (state_.step == Step::TokenEntry)
                    emit focusBoxRequested(0);
            });
        } else {
            done.errorMessage = messageFromBody(reply.response->body, tr("Something went wrong. Please try again."));
        }
        setState(done);
    });
    return true;
}

bool PasswordResetController::submitNewPassword()
{
    if (state_.updating || !canUpdate())
        return false;
    State next = state_;
    next.updating = true;
    next.errorMessage.reset();
    setState(next);

    const QJsonObject object {{QStringLiteral("token"), next.code.code()}, {QStringLiteral("email"), next.email},
        {QStringLiteral("password"), next.newPassword}, {QStringLiteral("passwordAgain"), next.repeatPassword}};
    post(pathOf(twk::common::kPasswordResetPath), QJsonDocument(object).toJson(QJsonDocument::Compact),
        [this](const Reply &reply) {
            State done = state_;
            done.updating = false;
            if (!reply.response) {
                qCDebug(lcPasswordReset).noquote() << "submitNewPassword failed: no reply";
                done.errorMessage = unreachable();
            } else if (reply.response->status == 200) {
                done.step = Step::Success;
            } else {
                done.errorMessage =
                    messageFromBody(reply.response->body, tr("Password reset failed. Please try again."));
            }
            setState(done);
        });
    return true;
}

void PasswordResetController::resendCode()
{
    State next = state_;
    next.code = {};
    next.newPassword.clear();
    next.repeatPassword.clear();
    next.revealed = false;
    next.errorMessage.reset();
    next.step = Step::EmailForm;
    setState(next);
}

void PasswordResetController::setNewPassword(const QString &password)
{
    State next = state_;
    next.newPassword = password;
    setState(next);
}

void PasswordResetController::setRepeatPassword(const QString &password)
{
    State next = state_;
    next.repeatPassword = password;
    setState(next);
}

void PasswordResetController::applyBoxEdit(ResetCodeBoxes code, const ResetCodeBoxes::Edit &edit)
{
    State next = state_;
    next.code = std::move(code);
    // The completion step: the new-password section shows once, when the code is first complete.
    if (next.code.complete())
        next.revealed = true;
    setState(next);
    // Every edit re-reads the boxes, also one that the boxes refused.
    if (!edit.changed)
        emit changed();
    if (edit.focus != ResetCodeBoxes::kKeep)
        emit focusBoxRequested(edit.focus);
}

void PasswordResetController::typeInBox(int index, const QString &text)
{
    ResetCodeBoxes code = state_.code;
    const auto edit = code.typed(index, text);
    applyBoxEdit(std::move(code), edit);
}

bool PasswordResetController::backspaceInBox(int index)
{
    ResetCodeBoxes code = state_.code;
    ResetCodeBoxes::Edit edit;
    if (!code.backspace(index, edit))
        return false;
    applyBoxEdit(std::move(code), edit);
    return true;
}

void PasswordResetController::close()
{
    if (navigator() && navigator()->currentRoute() == AccountRoutes::kPasswordReset)
        navigator()->pop();
}

} // namespace twk::account
