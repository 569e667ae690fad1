#include "setup_wizard_controller.h"

#include "root/app_navigator.h"
#include "root/provider_container.h"
#include "setup_routes.h"

#include <QTimer>

#include <algorithm>

namespace twk::setup {

SetupWizardController::SetupWizardController(QObject *parent)
    : root::ScreenController(parent)
    , setup_(new SetupController(this))
{ }

SetupWizardController::~SetupWizardController()
{
    disconnect(listener_);
    setup_->disposeSetupController();
}

QStringList SetupWizardController::stepPages() const
{
    QStringList out;
    for (const SetupStep &step : steps_.value_or(QList<SetupStep> {}))
        out << setupStepPageName(step.page);
    return out;
}

QVariantMap SetupWizardController::stepLabels() const
{
    QVariantMap out;
    int number = 0;
    for (const SetupStep &step : steps_.value_or(QList<SetupStep> {})) {
        if (step.page == SetupStepPage::welcome || step.page == SetupStepPage::allSet)
            continue;
        out.insert(setupStepPageName(step.page), QStringLiteral("%1").arg(++number, 2, 10, QLatin1Char('0')));
    }
    return out;
}

QVariantList SetupWizardController::stepsDone() const
{
    QVariantList out;
    for (const SetupStep &step : steps_.value_or(QList<SetupStep> {}))
        out << step.isDone();
    return out;
}

namespace {

bool allDone(const QList<SetupStep> &steps)
{
    return std::all_of(steps.begin(), steps.end(), [](const SetupStep &s) { return s.isDone(); });
}

} // namespace

void SetupWizardController::start()
{
    if (startRequested_)
        return;
    startRequested_ = true;
    if (!setup_->hasHost())
        if (root::ProviderContainer *c = scopeContainer())
            setup_->setHost(c->messenger(), c->config().daemonUrl);
    listener_ = connect(setup_, &SetupController::changed, this, [this] {
        emit progressChanged();
        autoAdvance();
    });
    setup_->refreshSetupStatus().then(this, [this](Result<Done>) {
        if (!mounted_)
            return;
        QList<SetupStep> kept;
        for (const SetupStep &step : buildSetupSteps(*setup_)) {
            if (step.isIncluded)
                kept << step;
        }
        if (allDone(kept))
            return close();
        steps_ = std::move(kept);
        emit stepsChanged();
        emit progressChanged();
    });
}

void SetupWizardController::autoAdvance()
{
    if (autoAdvanceFired_ || !steps_ || steps_->size() < 2)
        return;
    if (!allDone(steps_->mid(0, steps_->size() - 1)))
        return;
    autoAdvanceFired_ = true;
    const int last = int(steps_->size()) - 1;
    // After the current frame, so that the page has taken the change first.
    QTimer::singleShot(0, this, [this, last] {
        if (mounted_)
            emit moveToPageRequested(last);
    });
}

void SetupWizardController::finish()
{
    if (!mounted_)
        return;
    if (!steps_ || allDone(*steps_))
        return close();
    emit exitConfirmationRequested();
}

void SetupWizardController::exitDialogAnswered(bool exitAnyway)
{
    if (exitAnyway && mounted_)
        close();
}

void SetupWizardController::close()
{
    if (!mounted_)
        return;
    mounted_ = false;
    root::AppNavigator *nav = navigator();
    if (nav && nav->currentRoute() == SetupRoutes::kWizard)
        nav->pop();
    emit closed();
}

} // namespace twk::setup
