#include "startup/home_startup_checks.h"

#include "live_setup_status.h"
#include "root/provider_container.h"
#include "root/root_provider_scope.h"
#include "wizard/setup_gate.h"
#include "startup/post_update_setup.h"
#include "startup/preference_store.h"

#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcHomeStartup, "twk.sessions.startup")

namespace twk::sessions {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

HomeStartupChecks::HomeStartupChecks(QObject *parent)
    : root::ScreenController(parent)
    , timer_(qtSingleShotTimer())
    , print_(startup::printLine)
{ }

void HomeStartupChecks::setRouteArguments(const QVariantMap &arguments)
{
    if (arguments == routeArguments_)
        return;
    routeArguments_ = arguments;
    emit routeArgumentsChanged();
}

root::ProviderContainer *HomeStartupChecks::container()
{
    return scopeContainer();
}

void HomeStartupChecks::run()
{
    if (started_)
        return;
    started_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            startupSetupCheck().then(this,
                [this](Result<Done>) { return pendingRating_.checkPendingRating(*this, QVariant(routeArguments_)); });
        },
        Qt::QueuedConnection);
}

Task<Done> HomeStartupChecks::startupSetupCheck()
{
    root::ProviderContainer *c = container();
    if (!c)
        return Task<Done>::ready(Done {});
    auto store = std::make_shared<startup::PreferenceStore>(c->config().preferencesPath);
    const bool completed = store->getBool(kSetupCompleted).value_or(false);
    const bool required = store->getBool(kSetupRequired).value_or(false);
    print_(QStringLiteral("[HomePage] Setup check: completed=%1, required=%2").arg(flag(completed), flag(required)));

    if (completed && required) {
        print_(QStringLiteral("[HomePage] Finalizing update with daemon restart..."));
        return showDialog(Dialog::FinalizingUpdate).then(this, [this, store](Result<Done>) {
            // The key stays when it cannot be removed: the next start finalises again.
            if (!store->remove(kSetupRequired)) {
                print_(QStringLiteral("[HomePage] Update finalization failed: ") +
                    Error::program(QStringLiteral("Could not remove ") + kSetupRequired).textForm());
                return;
            }
            print_(QStringLiteral("[HomePage] Update finalized, setup_required cleared."));
        });
    }

    return readLiveSetupStatus().then(this, [this, store, completed](Result<setup::SetupStatus> read) {
        const setup::SetupStatus status = read.ok() ? read.value() : setup::SetupStatus();
        print_(QStringLiteral("[HomePage] Live setup status: ") + status.toString());
        if (!status.isComplete()) {
            print_(QStringLiteral("[HomePage] Setup incomplete, showing welcome screen..."));
            return welcomeFlow().then(this, [this, store](Result<Done> shown) -> Result<Done> {
                // Both flags change only once the wizard has closed.
                if (shown.ok() && (!store->setValue(kSetupCompleted, true) || !store->remove(kSetupRequired)))
                    shown = Error::program(QStringLiteral("Could not store the set-up flags"));
                if (!shown.ok())
                    print_(QStringLiteral("[HomePage] Welcome flow failed, will retry next launch: ") +
                        shown.error().textForm());
                else
                    print_(QStringLiteral("[HomePage] Welcome flow finished, flag updated."));
                return Done {};
            });
        }
        print_(QStringLiteral("[HomePage] Setup all-ready, skipping welcome screen."));
        // "setup_required" stays: with "setup_completed" now set, the next start finalises.
        if (!completed && !store->setValue(kSetupCompleted, true))
            qCWarning(lcHomeStartup).noquote() << "Could not store" << kSetupCompleted;
        return Task<Done>::ready(Done {});
    });
}

Task<Done> HomeStartupChecks::welcomeFlow()
{
    return pause(kWizardDelay).then(this, [this](Result<Done>) {
        if (wizardOpener_)
            return wizardOpener_();
        return setup::openSetupWizard(navigator());
    });
}

Task<setup::SetupStatus> HomeStartupChecks::readLiveSetupStatus()
{
    if (statusReader_)
        return statusReader_();
    root::ProviderContainer *c = container();
    if (!c)
        return Task<setup::SetupStatus>::ready(setup::SetupStatus());
    Promise<setup::SetupStatus> read;
    // A child: once the page is gone its host call and probe answer nobody.
    auto *live = new setup::LiveSetupStatus(
        c->messenger(), c->config().daemonUrl, setup::LiveSetupStatus::kProbeTimeoutMs, this);
    live->readLiveSetupStatus([read, live](setup::SetupStatus status) {
        read.resolve(status);
        live->deleteLater();
    });
    return read.task();
}

Task<Done> HomeStartupChecks::pause(std::chrono::milliseconds delay)
{
    Promise<Done> elapsed;
    timer_(delay, this, [elapsed] { elapsed.resolve(Done {}); });
    return elapsed.task();
}

Task<Done> HomeStartupChecks::showDialog(Dialog dialog, const QString &title, const QString &sessionId)
{
    // The steps run one after the other, so a dialog still shown is one the
    // page never reported closed: it counts as closed now.
    if (closed_)
        std::exchange(closed_, std::nullopt)->resolve(Done {});
    ++showing_;
    dialog_ = dialog;
    ratingTitle_ = title;
    ratingSessionId_ = sessionId;
    closed_.emplace();
    const Task<Done> task = closed_->task();
    emit dialogChanged();
    return task;
}

void HomeStartupChecks::dialogClosed()
{
    if (dialog_ == Dialog::NoDialog)
        return;
    ++showing_;
    dialog_ = Dialog::NoDialog;
    ratingTitle_.clear();
    ratingSessionId_.clear();
    std::optional<Promise<Done>> closed = std::exchange(closed_, std::nullopt);
    emit dialogChanged();
    if (closed)
        closed->resolve(Done {});
}

Task<Done> HomeStartupChecks::showSavingSession()
{
    Task<Done> closed = showDialog(Dialog::SavingSession);
    const int showing = showing_;
    // Closed earlier, the notice's own timer closes nothing.
    timer_(kSavingNoticeTime, this, [this, showing] {
        if (showing == showing_)
            dialogClosed();
    });
    return closed;
}

Task<Done> HomeStartupChecks::showSessionRating(const QString &title, const QString &sessionId)
{
    return showDialog(Dialog::SessionRating, title, sessionId);
}

} // namespace twk::sessions
