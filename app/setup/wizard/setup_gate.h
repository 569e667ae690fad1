#pragma once

#include "async/task.h"
#include "setup_status.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

namespace twk::root {
class AppNavigator;
class ProviderContainer;
} // namespace twk::root

namespace twk::setup {

// Pushes the set-up wizard on `navigator` and completes once the wizard has
// closed itself (finished or left). Fails without a navigator.
Task<Done> openSetupWizard(root::AppNavigator *navigator);

// What the set-up gate needs of the screen that starts a session. The gate
// asks isMounted() after every wait, so the screen may go away meanwhile.
class SetupGateUi {
public:
    virtual ~SetupGateUi() = default;
    virtual bool isMounted() const = 0;
    virtual Task<SetupStatus> readLiveSetupStatus() = 0;
    // Completes when the wizard has closed.
    virtual Task<Done> openSetupWizard() = 0;
    // SetupRequiredDialog for `status`, which says why when nothing would
    // capture a session's traffic; completes when it has closed.
    virtual Task<Done> showSetupRequiredDialog(const SetupStatus &status) = 0;
};

// Holds a focus-session start back until this machine is set up: true lets
// the start go on; false when the screen went away or set-up is still
// incomplete after the wizard (the user has been told, and told why when the
// host says nothing would capture the session's traffic). Never fails. Its
// lines go to the category "twk.setup.gate", tagged "[SetupGate]".
class SetupGate {
public:
    static Task<bool> run(std::shared_ptr<SetupGateUi> ui);
    // On a screen: its controller object (the gate's context; it counts as
    // mounted while it exists), the host and daemon of `container`, the
    // wizard on `navigator`, the dialog over the screen's item.
    static Task<bool> run(QObject *screen, root::ProviderContainer *container, root::AppNavigator *navigator);
};

// SetupGateUi on a screen's controller object.
class ScreenSetupGateUi : public QObject, public SetupGateUi {
    Q_OBJECT
public:
    static const QUrl kSetupRequiredDialog;

    ScreenSetupGateUi(QObject *screen, root::ProviderContainer *container, root::AppNavigator *navigator);

    bool isMounted() const override { return screen_ != nullptr; }
    Task<SetupStatus> readLiveSetupStatus() override;
    Task<Done> openSetupWizard() override;
    Task<Done> showSetupRequiredDialog(const SetupStatus &status) override;

private slots:
    void dialogClosed();

private:
    QPointer<QObject> screen_;
    QPointer<root::ProviderContainer> container_;
    QPointer<root::AppNavigator> navigator_;
    std::optional<Promise<Done>> dialogClosed_;
};

} // namespace twk::setup
