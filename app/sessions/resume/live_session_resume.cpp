#include "resume/live_session_resume.h"

#include "link/daemon_socket_client.h"
#include "root/app_navigator.h"
#include "root/provider_container.h"
#include "root/screen_controller.h"
#include "service/session_service.h"
#include "sessions_routes.h"
#include "settings/user_settings_notifier.h"
#include "start/active_session_arguments.h"
#include "templates/recent_templates.h"
#include "update/update_checks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcResume, "twk.sessions.resume")

namespace twk::sessions {

namespace {

void noLiveSession(QPointer<root::ScreenController> screen)
{
    update::UpdateChecks::instance().requestLaunchUpdateCheck().then(screen.data(), [screen](Result<Done>) {
        if (screen && screen->navigator())
            screen->navigator()->replaceNamed(SessionsRoutes::kHome);
    });
}

// Seconds for the daemon: the time left rounded up, -1 without a limit.
qint64 secondsLeft(const LiveSession &live, std::chrono::milliseconds remaining)
{
    return live.duration.isUnlimited() ? -1 : std::chrono::ceil<std::chrono::seconds>(remaining).count();
}

void openLiveSession(
    root::ScreenController &screen, root::ProviderContainer &container, const LiveSession &live, const QString &token)
{
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(live.remainingAt(QDateTime::currentDateTimeUtc()));
    auto *link = container.read<DaemonSocketClient>();
    link->connect();
    ActiveSessionArguments arguments;
    // The session service's word is not the filter's: the daemon is asked
    // (and the proxy switched) again, and the screen runs once it answers.
    // A session whose time is over needs no filter; the screen ends it.
    const bool over = !live.duration.isUnlimited() && remaining.count() <= 0;
    if (!live.templateId)
        arguments.resumeFailure = QCoreApplication::translate("twk::sessions::LiveSessionResume",
            "The focus filter could not be brought back: the session service did not say which session "
            "template runs.");
    else if (!over)
        link->sendStart(token, secondsLeft(live, remaining), *live.templateId, true);
    arguments.remaining = remaining;
    arguments.isUnlimited = live.duration.isUnlimited();
    // A resumed session's motivation messages are kept under its own identifier.
    arguments.templateId = live.focusSessionId;
    arguments.title = live.intent;
    arguments.focusSessionId = live.focusSessionId;
    arguments.resumed = true;
    if (screen.navigator())
        screen.navigator()->replaceNamed(SessionsRoutes::kActiveSession, arguments.toRoute());
}

void checkLiveSession(root::ScreenController &screen, const QString &token)
{
    root::ProviderContainer *container = screen.scopeContainer();
    if (!container)
        return;
    QPointer<root::ScreenController> guard(&screen);
    QPointer<root::ProviderContainer> owner(container);
    fetchLiveSession(*container, token, &screen)
        .then(&screen, [guard, owner, token](Result<std::optional<LiveSession>> live) {
            if (live.ok() && live.value()) {
                if (owner)
                    openLiveSession(*guard, *owner, *live.value(), token);
                return;
            }
            if (!live.ok())
                qCWarning(lcResume).noquote() << "Live session check failed: " + live.error().textForm();
            noLiveSession(guard);
        });
}

} // namespace

void resumeLiveSession(root::ScreenController &screen, const QString &token, ResumeMoment moment)
{
    root::ProviderContainer *container = screen.scopeContainer();
    if (!container)
        return;
    auto *settings = container->read<UserSettingsNotifier>();
    auto *recent = container->read<RecentTemplatesNotifier>();
    if (moment == ResumeMoment::Startup) {
        settings->reloadUserSettings();
        recent->refreshRecentTemplates();
        checkLiveSession(screen, token);
        return;
    }
    QPointer<root::ScreenController> guard(&screen);
    QPointer<RecentTemplatesNotifier> recentGuard(recent);
    settings->reloadUserSettings().then(&screen, [guard, recentGuard, token](Result<Done>) {
        if (recentGuard)
            recentGuard->refreshRecentTemplates();
        checkLiveSession(*guard, token);
    });
}

} // namespace twk::sessions
