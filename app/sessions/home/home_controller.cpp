#include "home/home_controller.h"

#include "root/app_navigator.h"
#include "root/provider_container.h"
#include "sessions_routes.h"
#include "settings/user_settings_notifier.h"
#include "templates/session_template.h"
#include "update/update_gate.h"
#include "wizard/setup_gate.h"
#include "update/update_gate_controller.h"
#include "wizard/session_start_request.h"

#include <QHash>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHome, "twk.sessions.home")

namespace twk::sessions {

namespace {

HomeController::StartupChecks &defaultStartupChecks()
{
    static HomeController::StartupChecks checks;
    return checks;
}

// The live home pages, by the navigator they are shown on.
QHash<const root::AppNavigator *, QPointer<HomeController>> &pages()
{
    static QHash<const root::AppNavigator *, QPointer<HomeController>> shown;
    return shown;
}

} // namespace

void HomeController::setDefaultStartupChecks(StartupChecks checks)
{
    defaultStartupChecks() = std::move(checks);
}

HomeController *HomeController::on(const root::AppNavigator *navigator)
{
    return pages().value(navigator);
}

HomeController::HomeController(QObject *parent)
    : root::ScreenController(parent)
    , startupChecks_(defaultStartupChecks())
{ }

HomeController::~HomeController()
{
    for (auto it = pages().begin(); it != pages().end();) {
        if (it.value() == this || it.value().isNull())
            it = pages().erase(it);
        else
            ++it;
    }
}

root::ProviderContainer *HomeController::container()
{
    if (container_)
        return container_;
    return scopeContainer();
}

HomeController::Body HomeController::body() const
{
    return body_;
}

update::UpdateGateController *HomeController::updateGate() const
{
    return updateGate_;
}

void HomeController::setUpdateGate(update::UpdateGateController *gate)
{
    if (updateGate_ == gate)
        return;
    updateGate_ = gate;
    emit updateGateChanged();
}

void HomeController::setRouteArguments(const QVariantMap &arguments)
{
    if (routeArguments_ == arguments)
        return;
    routeArguments_ = arguments;
    emit routeArgumentsChanged();
}

std::optional<QString> HomeController::pendingRateSessionId() const
{
    const QVariant id = routeArguments_.value(QStringLiteral("pendingRateSessionId"));
    if (id.typeId() != QMetaType::QString)
        return std::nullopt;
    return id.toString();
}

void HomeController::onServicesChanged(const root::ScreenServices &previous)
{
    if (previous.navigator != navigator()) {
        pages().remove(previous.navigator.data());
        if (navigator())
            pages().insert(navigator(), this);
    }
    // A restart replaced the container: its history is another one. After a
    // sign-out the page is on its way out and asks for nothing.
    if (started_ && auth() && auth()->isAuthenticated())
        readHistory();
}

void HomeController::start()
{
    if (started_)
        return;
    started_ = true;
    readHistory();
    QPointer<HomeController> self(this);
    // Not awaited; the settings' own state tells its readers.
    QTimer::singleShot(0, this, [self]() {
        if (self && self->container())
            self->container()->read<UserSettingsNotifier>()->reloadUserSettings();
    });
    runStartupChecks();
    qCInfo(lcHome).noquote() << "[HomePage] initState triggered";
}

void HomeController::runStartupChecks()
{
    // After the current frame, and only while the page is shown.
    QTimer::singleShot(0, this, [this]() {
        if (startupChecks_)
            startupChecks_(*this);
    });
}

void HomeController::readHistory()
{
    disconnect(historyState_);
    disconnect(historyGone_);
    root::ProviderContainer *c = container();
    SessionHistoryNotifier *next = c ? c->read<SessionHistoryNotifier>() : nullptr;
    if (next) {
        historyState_ = connect(next, &SessionHistoryNotifier::stateChanged, this, [this]() {
            const Body was = body_;
            const SessionHistoryState &s = history_->state();
            body_ = !s.items.isEmpty() ? Body::Items : s.isLoading ? Body::Loading : Body::Empty;
            if (body_ != was)
                emit bodyChanged();
        });
        // Discarded by a refresh: a fresh one, read at once, loads page 0.
        historyGone_ = connect(
            next, &QObject::destroyed, this, [this]() { QTimer::singleShot(0, this, &HomeController::readHistory); });
    }
    const bool changed = history_ != next;
    history_ = next;
    const Body was = body_;
    if (next) {
        const SessionHistoryState &s = next->state();
        body_ = !s.items.isEmpty() ? Body::Items : s.isLoading ? Body::Loading : Body::Empty;
    } else {
        body_ = Body::Loading;
    }
    if (changed)
        emit historyChanged();
    if (body_ != was)
        emit bodyChanged();
}

void HomeController::openNewSessionWizard()
{
    runUpdateGate().then(this, [this](Result<bool> allowed) {
        if (!allowed.ok()) {
            qCWarning(lcHome).noquote() << "[HomePage] Update gate failed: " + allowed.error().textForm();
            return;
        }
        // False: the gate has told the user.
        if (allowed.value() && navigator())
            navigator()->pushNamed(SessionsRoutes::kNewSession);
    });
}

void HomeController::startFromTemplate(const SessionTemplate &from)
{
    startSessionFlow(*this, from);
}

void HomeController::startFromWizard(const SessionStartRequest &request)
{
    startSessionFlow(*this, request);
}

void HomeController::showSuccessToast(const QString &message)
{
    emit toastRequested(message);
}

void HomeController::showSnackBar(const QString &text, std::chrono::milliseconds shownFor)
{
    emit snackBarRequested(text, int(shownFor.count()));
}

Task<bool> HomeController::runUpdateGate()
{
    if (!updateGate_)
        return Task<bool>::failed(Error::program(QStringLiteral("The home page declares no update gate")));
    return update::updateGate(*updateGate_);
}

Task<bool> HomeController::runSetupGate()
{
    if (setupGateRunner_)
        return setupGateRunner_();
    return setup::SetupGate::run(this, container(), navigator());
}

void HomeController::replaceTopRoute(const QString &route, const QVariantMap &arguments)
{
    if (navigator())
        navigator()->replaceNamed(route, arguments);
}

} // namespace twk::sessions
