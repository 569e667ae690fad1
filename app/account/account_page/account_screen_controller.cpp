#include "account_page/account_screen_controller.h"

#include "root/provider_container.h"
#include "services/elevation_controller.h"
#include "services/profile_api.h"

#include <QJSEngine>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAccountScreen, "twk.account.page")

namespace twk::account {

namespace {

// The characters that count as special, the double quote among them.
const QString kSpecialCharacters = QStringLiteral("!@#$%^&*(),.?\":{}|<>_-+=\\/[]");

bool containsAny(const QString &text, auto test)
{
    return std::any_of(text.begin(), text.end(), test);
}

void call(const QJSValue &callback, const QJSValueList &arguments)
{
    if (callback.isCallable())
        callback.call(arguments);
}

} // namespace

AccountScreenController::AccountScreenController(QObject *parent)
    : root::ScreenController(parent)
{ }

QString AccountScreenController::title() const
{
    return state_.userName.isEmpty() ? tr("Your account") : state_.userName;
}

bool AccountScreenController::elevated() const
{
    return elevation_ && elevation_->elevated();
}

QString AccountScreenController::validateNewPassword(const QString &text)
{
    if (text.isEmpty())
        return {};
    if (text.size() < 8)
        return tr("At least 8 characters.");
    const auto in = [](char16_t from, char16_t to) {
        return [from, to](QChar c) { return c.unicode() >= from && c.unicode() <= to; };
    };
    if (!containsAny(text, in(u'A', u'Z')))
        return tr("Needs an uppercase letter.");
    if (!containsAny(text, in(u'a', u'z')))
        return tr("Needs a lowercase letter.");
    if (!containsAny(text, in(u'0', u'9')))
        return tr("Needs a number.");
    if (!containsAny(text, [](QChar c) { return kSpecialCharacters.contains(c); }))
        return tr("Needs a special character.");
    return {};
}

QString AccountScreenController::passwordFieldsError(const QString &password, const QString &confirmation)
{
    const QString error = validateNewPassword(password);
    if (!error.isEmpty())
        return error;
    if (!confirmation.isEmpty() && confirmation != password)
        return tr("Passwords do not match");
    return {};
}

void AccountScreenController::onServicesChanged(const root::ScreenServices &previous)
{
    Q_UNUSED(previous);
    root::ProviderContainer *container = scopeContainer();
    ElevationProvider *elevation = container ? container->read<ElevationProvider>() : nullptr;
    if (elevation != elevation_) {
        disconnect(tokenConnection_);
        disconnect(elevatedConnection_);
        elevation_ = elevation;
        if (elevation_) {
            tokenConnection_ = connect(
                elevation_, &ElevationProvider::tokenChanged, this, &AccountScreenController::onElevationTokenChanged);
            elevatedConnection_ = connect(
                elevation_, &ElevationProvider::elevatedChanged, this, &AccountScreenController::elevatedChanged);
        }
        emit elevatedChanged();
    }
    if (!started_ && container) {
        started_ = true;
        loadProfile();
    }
}

void AccountScreenController::setState(State next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

void AccountScreenController::onElevationTokenChanged()
{
    State next = state_;
    next.loading = true;
    setState(next);
    emit elevationReset();
    loadProfile();
}

void AccountScreenController::loadProfile()
{
    fetchProfile();
}

Task<Done> AccountScreenController::fetchProfile()
{
    root::ProviderContainer *container = scopeContainer();
    if (!container)
        return Task<Done>::ready(Done {});
    return container->read<ProfileApi>()->fetchProfile().then(this, [this](Result<UserProfile> r) {
        State next = state_;
        next.loading = false;
        if (r.ok()) {
            next.userName = r.value().userName;
            next.email = r.value().email;
            next.verified = r.value().verified;
            next.pendingEmail = r.value().pendingEmail;
            next.pendingPwChange = r.value().pendingPwChange.value_or(false);
            ++next.profileLoads;
        } else {
            // The form keeps the last values it had.
            qCWarning(lcAccountScreen).noquote() << "Profile fetch failed: " + r.error().textForm();
        }
        setState(next);
    });
}

Task<bool> AccountScreenController::runChange(ChangeKind kind, const QString &value)
{
    root::ProviderContainer *container = scopeContainer();
    if (!container || !auth())
        return Task<bool>::failed(Error::program(QStringLiteral("The account page is gone")));
    const QString token = auth()->state().token.value_or(QString());
    AccountChange change;
    if (kind == Nickname)
        change.nickname = value;
    else if (kind == Email)
        change.email = value;
    else
        change.newPassword = change.currentPassword = value;
    return container->read<AccountApi>()->updateAccount(token, change).andThen(this, [this](bool accepted) {
        if (!accepted)
            return Task<bool>::ready(false);
        // The dialog stays until the page shows what the backend now reports.
        return fetchProfile().then(this, [](Result<Done>) { return true; });
    });
}

void AccountScreenController::runChange(int kind, const QString &value, const QJSValue &done)
{
    runChange(static_cast<ChangeKind>(kind), value).then(this, [done](Result<bool> r) {
        call(done, {QJSValue(r.ok() && r.value()), QJSValue(r.ok() ? QString() : r.error().textForm())});
    });
}

void AccountScreenController::logSaveFailure(const QString &error, const QString &stack)
{
    qCWarning(lcAccountScreen).noquote() << "Save failed: " + error + QLatin1Char('\n') + stack;
}

void AccountScreenController::unlock(const QString &password, const QJSValue &done)
{
    if (password.isEmpty() || !elevation_) {
        call(done, {QJSValue(false)});
        return;
    }
    elevation_->controller()->elevateWithPassword(password).then(
        this, [done](Result<bool> r) { call(done, {QJSValue(r.ok() && r.value())}); });
}

void AccountScreenController::signOut()
{
    // Logs out (which rebuilds the providers), then the sign-in route alone.
    if (scope())
        scope()->signOut();
}

} // namespace twk::account
