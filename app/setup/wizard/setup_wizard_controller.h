#pragma once

#include "controller/setup_controller.h"
#include "root/screen_controller.h"
#include "setup_steps.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace twk::setup {

// The set-up wizard page's state: it owns the page's SetupController, builds
// the step list once the live status is read (closing at once when nothing is
// left to do), jumps once to the last page when every other step is done, and
// decides when the wizard may close. Closing pops the wizard's route. When the
// page goes, the controller is disposed: the host's waits are cancelled.
class SetupWizardController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(twk::setup::SetupController *setup READ setup CONSTANT)
    // False until the step list exists; the page shows only its background.
    Q_PROPERTY(bool ready READ ready NOTIFY stepsChanged)
    // The included steps' QML pages ("WelcomeStepPage", ...), in order.
    Q_PROPERTY(QStringList stepPages READ stepPages NOTIFY stepsChanged)
    // The numbers of the steps shown ("01", "02", ...) by page name; the
    // welcome and all-set pages have none.
    Q_PROPERTY(QVariantMap stepLabels READ stepLabels NOTIFY stepsChanged)
    // Each included step's isDone, read anew on every change of the controller.
    Q_PROPERTY(QVariantList stepsDone READ stepsDone NOTIFY progressChanged)
public:
    explicit SetupWizardController(QObject *parent = nullptr);
    ~SetupWizardController() override;

    SetupController *setup() const { return setup_; }
    bool ready() const { return steps_.has_value(); }
    QStringList stepPages() const;
    QVariantMap stepLabels() const;
    QVariantList stepsDone() const;
    const std::optional<QList<SetupStep>> &steps() const { return steps_; }
    // Not closed yet.
    bool mounted() const { return mounted_; }

    // startSetupWizard, once: the live status, then the step list or the close.
    Q_INVOKABLE void start();
    // finishSetupWizard: "Begin" and the pager's close request.
    Q_INVOKABLE void finish();
    // ExitSetupDialog answered; a click outside answers nothing and calls nothing.
    Q_INVOKABLE void exitDialogAnswered(bool exitAnyway);

signals:
    void stepsChanged();
    void progressChanged();
    // The page moves the pager to `index` through its handle (200 ms).
    void moveToPageRequested(int index);
    // The page shows ExitSetupDialog and reports its answer.
    void exitConfirmationRequested();
    void closed();

private:
    void autoAdvance();
    void close();

    SetupController *setup_;
    std::optional<QList<SetupStep>> steps_;
    bool autoAdvanceFired_ = false;
    bool startRequested_ = false;
    bool mounted_ = true;
    QMetaObject::Connection listener_;
};

} // namespace twk::setup
