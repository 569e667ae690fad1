#pragma once

#include "async/task.h"
#include "rating/pending_rating_check.h"
#include "root/screen_controller.h"
#include "setup_status.h"
#include "startup/single_shot_timer.h"

#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace twk::sessions {

// The home page's start-up checks. First the set-up check: an installed
// update that needs set-up ("setup_required" with "setup_completed") is
// finalised by restarting the daemon under the finalisation dialog; otherwise
// the live set-up status is read and, when something is missing, the set-up
// wizard opens a second later. Then, while the page is shown, the
// pending-rating check. The page shows the dialog named by `dialog` and calls
// dialogClosed() when it has closed. Made by the home page (one per page);
// everything stops once it is gone.
class HomeStartupChecks : public root::ScreenController, public RatingPromptHost {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap routeArguments READ routeArguments WRITE setRouteArguments NOTIFY routeArgumentsChanged)
    Q_PROPERTY(Dialog dialog READ dialog NOTIFY dialogChanged)
    Q_PROPERTY(QString ratingTitle READ ratingTitle NOTIFY dialogChanged)
    Q_PROPERTY(QString ratingSessionId READ ratingSessionId NOTIFY dialogChanged)
public:
    enum class Dialog { NoDialog, FinalizingUpdate, SavingSession, SessionRating };
    Q_ENUM(Dialog)

    static inline const QString kSetupCompleted = QStringLiteral("setup_completed");
    static inline const QString kSetupRequired = QStringLiteral("setup_required");
    static constexpr std::chrono::milliseconds kWizardDelay {1000};
    static constexpr std::chrono::milliseconds kSavingNoticeTime {1500};

    using StatusReader = std::function<Task<setup::SetupStatus>()>;
    using WizardOpener = std::function<Task<Done>()>;

    explicit HomeStartupChecks(QObject *parent = nullptr);

    QVariantMap routeArguments() const { return routeArguments_; }
    void setRouteArguments(const QVariantMap &arguments);
    Dialog dialog() const { return dialog_; }
    QString ratingTitle() const { return ratingTitle_; }
    QString ratingSessionId() const { return ratingSessionId_; }

    // Seams; by default the live set-up status, the set-up wizard on this
    // page's navigator, single-shot QTimers and standard output.
    void setStatusReader(StatusReader reader) { statusReader_ = std::move(reader); }
    void setWizardOpener(WizardOpener opener) { wizardOpener_ = std::move(opener); }
    void setTimer(SingleShotTimer timer) { timer_ = std::move(timer); }
    void setPrint(std::function<void(const QString &)> print) { print_ = std::move(print); }

    // Once, after the current frame: the set-up check, then the pending-rating check.
    Q_INVOKABLE void run();
    // The dialog named by `dialog` has closed, by its own end or the user's.
    Q_INVOKABLE void dialogClosed();

    // The first step alone; completes when it is done (it prints its failures).
    Task<Done> startupSetupCheck();

    QObject *pageObject() override { return this; }
    root::ProviderContainer *container() override;
    Task<Done> showSavingSession() override;
    Task<Done> showSessionRating(const QString &title, const QString &sessionId) override;

signals:
    void routeArgumentsChanged();
    void dialogChanged();

private:
    Task<Done> showDialog(Dialog dialog, const QString &title = {}, const QString &sessionId = {});
    Task<Done> pause(std::chrono::milliseconds delay);
    Task<Done> welcomeFlow();
    Task<setup::SetupStatus> readLiveSetupStatus();

    QVariantMap routeArguments_;
    StatusReader statusReader_;
    WizardOpener wizardOpener_;
    SingleShotTimer timer_;
    std::function<void(const QString &)> print_;
    PendingRatingCheck pendingRating_;
    bool started_ = false;

    Dialog dialog_ = Dialog::NoDialog;
    QString ratingTitle_;
    QString ratingSessionId_;
    // Which showing of a dialog is current, so a late timer closes nothing else.
    int showing_ = 0;
    std::optional<Promise<Done>> closed_;
};

} // namespace twk::sessions
