#pragma once

#include "async/task.h"
#include "root/provider_container.h"
#include "templates/focus_duration.h"
#include "wizard/negotiation_response.h"
#include "wizard/session_start_request.h"
#include "wizard/wizard_choices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace twk::sessions {

// The state of one opened new-session wizard page and what it decides: the
// choices of the three steps (intent, configuration, review), when a step is
// complete, the always-allow and always-block hosts, the session title, and
// `createTemplateAndStart` behind "Start Focus Session". The page owns one and
// releases it when it closes; the pager animation, the dialog and the snack bar
// are the screen's, reached through the hooks and signals below.
//
// After each wait (the create request, the duplicate dialog) the model acts
// only while it exists and `shown` is set; otherwise the outcome is dropped.
class NewSessionWizardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(twk::root::ProviderContainer *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY changed)
    Q_PROPERTY(QVariantList activities READ activityIndices NOTIFY changed)
    Q_PROPERTY(int studyField READ studyFieldIndex NOTIFY changed)
    Q_PROPERTY(QVariantList comfortExceptions READ comfortExceptionIndices NOTIFY changed)
    Q_PROPERTY(QVariantList boundaries READ boundaryIndices NOTIFY changed)
    Q_PROPERTY(QStringList hardAllowUrls READ hardAllowUrls NOTIFY changed)
    Q_PROPERTY(QStringList hardBlockUrls READ hardBlockUrls NOTIFY changed)
    Q_PROPERTY(int hours READ hours NOTIFY changed)
    Q_PROPERTY(int minutes READ minutes NOTIFY changed)
    Q_PROPERTY(bool unlimited READ unlimited NOTIFY changed)
    Q_PROPERTY(bool overridesExpanded READ overridesExpanded WRITE setOverridesExpanded NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    Q_PROPERTY(bool leaving READ leaving NOTIFY changed)
    Q_PROPERTY(QString allowInput READ allowInput WRITE setAllowInput NOTIFY changed)
    Q_PROPERTY(QString blockInput READ blockInput WRITE setBlockInput NOTIFY changed)
    Q_PROPERTY(bool activityStepComplete READ isActivityStepComplete NOTIFY changed)
    Q_PROPERTY(QString sessionTitle READ buildSessionTitle NOTIFY changed)
    Q_PROPERTY(QVariantList activityOptions READ activityOptions CONSTANT)
    Q_PROPERTY(QVariantList studyFieldOptions READ studyFieldOptions CONSTANT)
    Q_PROPERTY(QVariantList comfortExceptionOptions READ comfortExceptionOptions CONSTANT)
    Q_PROPERTY(QVariantList boundaryOptions READ boundaryOptions CONSTANT)
public:
    enum OverrideList { AllowList, BlockList };
    Q_ENUM(OverrideList)

    static constexpr int kStepCount = 3;
    static constexpr int kPagerMoveMs = 350;
    static constexpr int kSnackBarMs = 4000;

    // The page's `onStart`: hands the request to the start flow, returns at once.
    using StartCallback = std::function<void(SessionStartRequest)>;
    // Shows DuplicateTemplateDialog; completes when it has closed.
    using DuplicateDialogHook = std::function<Task<Done>()>;
    // Shows a snack bar with this text for this long.
    using SnackBarHook = std::function<void(const QString &text, int durationMs)>;

    explicit NewSessionWizardModel(QObject *parent = nullptr);

    // Where the template calls go (`container->read<TemplateApi>()` at each request).
    root::ProviderContainer *container() const { return container_; }
    void setContainer(root::ProviderContainer *container);

    void setOnStart(StartCallback callback) { onStart_ = std::move(callback); }
    // Without a hook, duplicateDialogRequested() is emitted and nothing is awaited.
    void setDuplicateDialogHook(DuplicateDialogHook hook) { duplicateDialog_ = std::move(hook); }
    // Without a hook, snackBarRequested() is emitted.
    void setSnackBarHook(SnackBarHook hook) { snackBar_ = std::move(hook); }

    // The page is still shown; clear it when the page closes.
    bool shown() const { return shown_; }
    void setShown(bool shown);

    int step() const { return step_; }
    const QList<Activity> &activities() const { return activities_; }
    const std::optional<StudyField> &studyField() const { return studyField_; }
    const QList<ComfortException> &comfortExceptionList() const { return comfortExceptions_; }
    const QList<Boundary> &boundaryList() const { return boundaries_; }
    QStringList hardAllowUrls() const { return hardAllowUrls_; }
    QStringList hardBlockUrls() const { return hardBlockUrls_; }
    int hours() const { return hours_; }
    int minutes() const { return minutes_; }
    bool unlimited() const { return unlimited_; }
    bool overridesExpanded() const { return overridesExpanded_; }
    void setOverridesExpanded(bool expanded);
    bool creating() const { return creating_; }
    bool leaving() const { return leaving_; }
    QString allowInput() const { return allowInput_; }
    void setAllowInput(const QString &text);
    QString blockInput() const { return blockInput_; }
    void setBlockInput(const QString &text);
    QString input(OverrideList list) const { return list == AllowList ? allowInput_ : blockInput_; }
    QStringList hosts(OverrideList list) const { return list == AllowList ? hardAllowUrls_ : hardBlockUrls_; }

    // An activity is chosen, and with relaxing at least one boundary.
    bool isActivityStepComplete() const;
    // The forward condition of a step: 0 the activity step; 1 unlimited, or
    // hours >= 1, or minutes > 0; 2 always.
    Q_INVOKABLE bool canProceed(int step) const;

    // Tapping the chosen activity clears every choice of step 0; another starts afresh.
    void selectActivity(Activity a);
    void toggleStudyField(StudyField f);
    void toggleComfortException(ComfortException c);
    void toggleBoundary(Boundary b);
    // The duration picker's change: unlimited, or hours and minutes of the whole minutes.
    void setDuration(const FocusDuration &duration);
    // The duration as the fields give it (the checked construction when limited).
    Result<FocusDuration> duration() const;

    // Sets `step` and asks the pager to move there (pagerMoveRequested).
    Q_INVOKABLE void goToStep(int step);
    // The pager changed page by itself: `step` follows without moving it again.
    void setStep(int step);

    // Normalises `text` (trimmed, lower case, the first "https://", "http://"
    // and "www." each removed) and appends it unless it is empty, has no dot or
    // is listed already; the input is cleared only when it was appended. The
    // input's focus is requested again in every case. True when appended.
    bool addOverrideHost(OverrideList list, const QString &text);
    // The add button: the input's current text.
    Q_INVOKABLE bool addOverrideHostFromInput(twk::sessions::NewSessionWizardModel::OverrideList list);
    Q_INVOKABLE void removeOverrideHost(twk::sessions::NewSessionWizardModel::OverrideList list, int position);
    static QString normalizeHost(const QString &text);

    // "Focus session" without an activity; else the activity's label, with
    // ": <field>" or ": blocking <boundaries in lower case, ", " between>".
    QString buildSessionTitle() const;

    // Creates the template from the choices and, unless it is a duplicate
    // (DuplicateTemplateDialog), calls onStart. A failure shows the snack bar
    // "Failed to create focus session: " + the error's text form. Completes
    // when all of that is done (after the dialog has closed); never fails.
    Task<Done> createTemplateAndStart();
    // The first back request sets `leaving` and answers true; later ones false.
    Q_INVOKABLE bool beginLeaving();

    // For QML, by member index in declaration order.
    Q_INVOKABLE void selectActivity(int index);
    Q_INVOKABLE void toggleStudyField(int index);
    Q_INVOKABLE void toggleComfortException(int index);
    Q_INVOKABLE void toggleBoundary(int index);
    Q_INVOKABLE bool isActivitySelected(int index) const;
    Q_INVOKABLE bool isComfortExceptionSelected(int index) const;
    Q_INVOKABLE bool isBoundarySelected(int index) const;
    // The picker's value in whole minutes, or unlimited.
    Q_INVOKABLE void setDurationMinutes(qint64 minutes, bool unlimited);
    Q_INVOKABLE bool addOverrideHostText(twk::sessions::NewSessionWizardModel::OverrideList list, const QString &text)
    {
        return addOverrideHost(list, text);
    }
    Q_INVOKABLE void startFocusSession() { createTemplateAndStart(); }

    QVariantList activityIndices() const;
    int studyFieldIndex() const { return studyField_ ? int(*studyField_) : -1; }
    QVariantList comfortExceptionIndices() const;
    QVariantList boundaryIndices() const;
    QVariantList activityOptions() const { return sessions::activityOptions(); }
    QVariantList studyFieldOptions() const { return sessions::studyFieldOptions(); }
    QVariantList comfortExceptionOptions() const { return sessions::comfortExceptionOptions(); }
    QVariantList boundaryOptions() const { return sessions::boundaryOptions(); }

signals:
    // Every state change, published at once.
    void changed();
    void containerChanged();
    // The pager is to move to `page` over `durationMs` (goToStep only).
    void pagerMoveRequested(int page, int durationMs);
    // The input of `list` is to have the keyboard focus again.
    void inputFocusRequested(twk::sessions::NewSessionWizardModel::OverrideList list);
    // Without hooks: the snack bar to show, and DuplicateTemplateDialog.
    void snackBarRequested(const QString &text, int durationMs);
    void duplicateDialogRequested();

private:
    void setCreating(bool on);
    void showSnackBar(const QString &text);
    Task<Done> showDuplicateDialog();
    // The outcome of the create request, once the page is known to be shown.
    void finishCreate(const NegotiationResponse &response);

    QPointer<root::ProviderContainer> container_;
    StartCallback onStart_;
    DuplicateDialogHook duplicateDialog_;
    SnackBarHook snackBar_;

    bool shown_ = true;
    int step_ = 0;
    QList<Activity> activities_;
    std::optional<StudyField> studyField_;
    QList<ComfortException> comfortExceptions_;
    QList<Boundary> boundaries_;
    QStringList hardAllowUrls_;
    QStringList hardBlockUrls_;
    int hours_ = 2;
    int minutes_ = 0;
    bool unlimited_ = false;
    bool overridesExpanded_ = false;
    bool creating_ = false;
    bool leaving_ = false;
    QString allowInput_;
    QString blockInput_;
};

} // namespace twk::sessions
