#include "wizard/new_session_wizard_controller.h"

#include "wizard/setup_gate.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWizardPage, "twk.sessions.wizard.page")

namespace twk::sessions {

NewSessionWizardController::NewSessionWizardController(QObject *parent)
    : ScreenController(parent)
    , model_(new NewSessionWizardModel(this))
{
    model_->setOnStart([this](SessionStartRequest request) {
        if (onStart_)
            onStart_(std::move(request));
        else
            startFromWizard(request);
    });
    model_->setSnackBarHook([this](const QString &text, int durationMs) { emit snackBarRequested(text, durationMs); });
    model_->setDuplicateDialogHook([this]() {
        // One create runs at a time, so at most one dialog waits.
        if (duplicateDialog_)
            duplicateDialog_->resolve(Done {});
        duplicateDialog_.emplace();
        const Task<Done> closed = duplicateDialog_->task();
        emit stateChanged();
        emit duplicateDialogRequested();
        return closed;
    });
    connect(model_, &NewSessionWizardModel::changed, this, &NewSessionWizardController::stateChanged);
}

NewSessionWizardController::~NewSessionWizardController()
{
    // The model goes with this object; its waits end without touching it.
    model_->setShown(false);
    if (duplicateDialog_)
        duplicateDialog_->resolve(Done {});
}

void NewSessionWizardController::setOnStart(NewSessionWizardModel::StartCallback callback)
{
    onStart_ = std::move(callback);
}

void NewSessionWizardController::setContainer(root::ProviderContainer *container)
{
    explicitContainer_ = container;
    model_->setContainer(container);
}

root::ProviderContainer *NewSessionWizardController::container()
{
    if (explicitContainer_)
        return explicitContainer_;
    return scopeContainer();
}

void NewSessionWizardController::onServicesChanged(const root::ScreenServices &)
{
    // A restart replaces the container; the next request goes to the new one.
    if (!explicitContainer_)
        model_->setContainer(scopeContainer());
}

void NewSessionWizardController::setUpdateGate(update::UpdateGateController *gate)
{
    if (updateGate_ == gate)
        return;
    updateGate_ = gate;
    emit updateGateChanged();
}

bool NewSessionWizardController::canGoForward() const
{
    return model_->canProceed(model_->step()) && !model_->creating();
}

QString NewSessionWizardController::forwardLabel() const
{
    if (model_->creating())
        return tr("Creating...");
    return model_->step() == NewSessionWizardModel::kStepCount - 1 ? tr("Start Focus Session") : tr("Next");
}

void NewSessionWizardController::forward()
{
    if (!canGoForward())
        return;
    if (model_->step() < NewSessionWizardModel::kStepCount - 1)
        model_->goToStep(model_->step() + 1);
    else
        model_->createTemplateAndStart();
}

void NewSessionWizardController::back()
{
    if (model_->leaving())
        return;
    if (model_->step() > 0) {
        model_->goToStep(model_->step() - 1);
        return;
    }
    if (!model_->beginLeaving())
        return;
    model_->setShown(false);
    emit leaveRequested();
    if (root::AppNavigator *nav = navigator())
        nav->pop();
}

void NewSessionWizardController::duplicateDialogClosed(bool toHistory)
{
    if (!duplicateDialog_)
        return;
    const Promise<Done> closed = *duplicateDialog_;
    duplicateDialog_.reset();
    emit stateChanged();
    closed.resolve(Done {});
    if (!toHistory)
        return;
    // Back to the home page and its session history: every page above the first goes.
    if (root::AppNavigator *nav = navigator()) {
        model_->setShown(false);
        while (nav->canPop())
            nav->pop();
    }
}

void NewSessionWizardController::pageClosed()
{
    model_->setShown(false);
}

void NewSessionWizardController::startFromWizard(const SessionStartRequest &request)
{
    qCInfo(lcWizardPage).noquote() << "Starting the session of template" << request.templateId;
    startSessionFlow(*this, request);
}

void NewSessionWizardController::showSnackBar(const QString &text, std::chrono::milliseconds shownFor)
{
    emit snackBarRequested(text, int(shownFor.count()));
}

Task<bool> NewSessionWizardController::runUpdateGate()
{
    if (updateGateRunner_)
        return updateGateRunner_();
    if (!updateGate_) {
        // A page without its gate cannot show the update page: let the start go on.
        qCWarning(lcWizardPage) << "No update gate on the wizard page; the start goes on without it";
        return Task<bool>::ready(true);
    }
    return update::updateGate(*updateGate_);
}

Task<bool> NewSessionWizardController::runSetupGate()
{
    if (setupGateRunner_)
        return setupGateRunner_();
    return setup::SetupGate::run(this, container(), navigator());
}

void NewSessionWizardController::replaceTopRoute(const QString &route, const QVariantMap &arguments)
{
    if (root::AppNavigator *nav = navigator())
        nav->replaceNamed(route, arguments);
}

} // namespace twk::sessions
