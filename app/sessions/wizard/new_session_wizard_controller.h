#pragma once

#include "root/screen_controller.h"
#include "start/start_session_flow.h"
#include "update/update_gate_controller.h"
#include "wizard/new_session_wizard_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace twk::sessions {

// The new-session wizard page's side of the logic: it owns the
// page's NewSessionWizardModel, turns the page's buttons and the back request
// into the model's steps, answers the model's hooks (the duplicate dialog,
// the snack bar) through signals the page's QML shows, and hands the
// SessionStartRequest of "Start Focus Session" to startSessionFlow.
//
// Until the home page supplies `onStart`, the page itself is the start flow's
// screen: the active-session route replaces the wizard's route, the update
// gate runs on the page's UpdateGateController and the snack bar is the page's.
class NewSessionWizardController : public root::ScreenController, public StartFlowScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(twk::sessions::NewSessionWizardModel *model READ model CONSTANT)
    Q_PROPERTY(
        twk::update::UpdateGateController *updateGate READ updateGate WRITE setUpdateGate NOTIFY updateGateChanged)
    // The primary button may be pressed: the step's condition holds and no create runs.
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY stateChanged)
    // "Next", "Start Focus Session" or "Creating...".
    Q_PROPERTY(QString forwardLabel READ forwardLabel NOTIFY stateChanged)
    Q_PROPERTY(bool duplicateDialogOpen READ duplicateDialogOpen NOTIFY stateChanged)
public:
    explicit NewSessionWizardController(QObject *parent = nullptr);
    ~NewSessionWizardController() override;

    NewSessionWizardModel *model() const { return model_; }

    // The home page's `onStart`, in place of startSessionFlow on this page.
    void setOnStart(NewSessionWizardModel::StartCallback callback);
    // Where the template calls and the start go when there is no root scope (tests).
    void setContainer(root::ProviderContainer *container);
    update::UpdateGateController *updateGate() const { return updateGate_; }
    void setUpdateGate(update::UpdateGateController *gate);
    // For tests: runs in place of the page's update gate.
    void setUpdateGateRunner(std::function<Task<bool>()> runner) { updateGateRunner_ = std::move(runner); }
    // For tests: runs in place of the set-up gate.
    void setSetupGateRunner(std::function<Task<bool>()> runner) { setupGateRunner_ = std::move(runner); }

    bool canGoForward() const;
    QString forwardLabel() const;
    bool duplicateDialogOpen() const { return duplicateDialog_.has_value(); }

    // The primary button: the next step, or on the review step the create
    // and start; nothing while the condition fails or a create runs.
    Q_INVOKABLE void forward();
    // "Back", Esc and the platform's back action: a step back; from step 0 the
    // first request leaves the page (leaveRequested, then the route is popped)
    // and later ones do nothing.
    Q_INVOKABLE void back();
    // DuplicateTemplateDialog has closed; with `toHistory` ("Go to history")
    // every page above the navigator's first goes too.
    Q_INVOKABLE void duplicateDialogClosed(bool toHistory);
    // The page is going away: later outcomes are dropped.
    Q_INVOKABLE void pageClosed();

    // StartFlowScreen
    QObject *screenObject() override { return this; }
    root::ProviderContainer *container() override;
    void showSnackBar(const QString &text, std::chrono::milliseconds shownFor) override;
    Task<bool> runUpdateGate() override;
    Task<bool> runSetupGate() override;
    void replaceTopRoute(const QString &route, const QVariantMap &arguments) override;

signals:
    void updateGateChanged();
    void stateChanged();
    // The page shows the snack bar (Feedback.showSnackBar) for this long.
    void snackBarRequested(const QString &text, int durationMs);
    // The page opens DuplicateTemplateDialog and reports its closing.
    void duplicateDialogRequested();
    // The page plays its entrance in reverse; the route is popped at once after.
    void leaveRequested();

protected:
    void onServicesChanged(const root::ScreenServices &previous) override;

private:
    void startFromWizard(const SessionStartRequest &request);

    NewSessionWizardModel *model_;
    QPointer<root::ProviderContainer> explicitContainer_;
    QPointer<update::UpdateGateController> updateGate_;
    std::function<Task<bool>()> updateGateRunner_;
    std::function<Task<bool>()> setupGateRunner_;
    NewSessionWizardModel::StartCallback onStart_;
    std::optional<Promise<Done>> duplicateDialog_;
};

} // namespace twk::sessions
