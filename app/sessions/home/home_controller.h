#pragma once

#include "root/screen_controller.h"
#include "start/start_session_flow.h"
#include "templates/session_history.h"
#include "update/update_gate_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace twk::sessions {

struct SessionStartRequest;
struct SessionTemplate;

// The home page's logic: its set-up, the session history it shows, the new
// session action and the starts from it. It is the screen the start flow runs
// for, from a card or from the new-session wizard opened over the page.
class HomeController : public root::ScreenController, public StartFlowScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(twk::sessions::SessionHistoryNotifier *history READ history NOTIFY historyChanged)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    // The update gate's side of the page, declared in the page's QML.
    Q_PROPERTY(
        twk::update::UpdateGateController *updateGate READ updateGate WRITE setUpdateGate NOTIFY updateGateChanged)
    // The route's arguments; "pendingRateSessionId" is read by the start-up checks.
    Q_PROPERTY(QVariantMap routeArguments READ routeArguments WRITE setRouteArguments NOTIFY routeArgumentsChanged)
public:
    // What the page's body shows.
    enum class Body { Loading, Empty, Items };
    Q_ENUM(Body)

    static constexpr std::chrono::milliseconds kSnackBarTime {4000};

    // The start-up checks that run once the page is set up (the set-up check,
    // then the pending rating); App's entry installs them.
    using StartupChecks = std::function<void(HomeController &)>;
    static void setDefaultStartupChecks(StartupChecks checks);

    // The home page shown on this navigator, if any: the screen the
    // new-session wizard's start runs for.
    static HomeController *on(const root::AppNavigator *navigator);

    explicit HomeController(QObject *parent = nullptr);
    ~HomeController() override;

    SessionHistoryNotifier *history() const { return history_; }
    Body body() const;
    update::UpdateGateController *updateGate() const;
    void setUpdateGate(update::UpdateGateController *gate);
    // For tests: runs in place of the set-up gate.
    void setSetupGateRunner(std::function<Task<bool>()> runner) { setupGateRunner_ = std::move(runner); }
    QVariantMap routeArguments() const { return routeArguments_; }
    void setRouteArguments(const QVariantMap &arguments);
    // The session to rate that the route names, if it names one.
    std::optional<QString> pendingRateSessionId() const;

    void setStartupChecks(StartupChecks checks) { startupChecks_ = std::move(checks); }
    // For C++ owners and tests without a root scope: the container to work with.
    void setContainer(root::ProviderContainer *container) { container_ = container; }

    // The page's set-up: reads the history, reloads the user settings in the
    // background, runs the start-up checks after the current frame. Once.
    Q_INVOKABLE void start();
    // "New Focus Session" and the empty page's "Start": the update gate, then
    // the wizard over this page.
    Q_INVOKABLE void openNewSessionWizard();
    // A card's start, and the wizard's.
    void startFromTemplate(const SessionTemplate &from);
    void startFromWizard(const SessionStartRequest &request);
    // The toast over the page after a duration change.
    void showSuccessToast(const QString &message);

    // StartFlowScreen
    QObject *screenObject() override { return this; }
    root::ProviderContainer *container() override;
    void showSnackBar(const QString &text, std::chrono::milliseconds shownFor) override;
    Task<bool> runUpdateGate() override;
    Task<bool> runSetupGate() override;
    void replaceTopRoute(const QString &route, const QVariantMap &arguments) override;

signals:
    void historyChanged();
    void bodyChanged();
    void updateGateChanged();
    void routeArgumentsChanged();
    void snackBarRequested(const QString &text, int durationMs);
    void toastRequested(const QString &message);

protected:
    void onServicesChanged(const root::ScreenServices &previous) override;

private:
    // Follows the container's history holder; a refresh discards it and the
    // next read makes a fresh one that starts again from page 0.
    void readHistory();
    void runStartupChecks();

    QPointer<root::ProviderContainer> container_;
    QPointer<SessionHistoryNotifier> history_;
    QMetaObject::Connection historyState_;
    QMetaObject::Connection historyGone_;
    QPointer<update::UpdateGateController> updateGate_;
    std::function<Task<bool>()> setupGateRunner_;
    QVariantMap routeArguments_;
    StartupChecks startupChecks_;
    Body body_ = Body::Loading;
    bool started_ = false;
};

} // namespace twk::sessions
