#include "start/start_session_flow.h"

#include "auth/auth_notifier.h"
#include "link/daemon_socket_client.h"
#include "root/provider_container.h"
#include "sessions_routes.h"
#include "start/active_session_arguments.h"
#include "start_gates.h"
#include "templates/recent_templates.h"
#include "templates/session_history.h"
#include "templates/session_template.h"
#include "wizard/session_start_request.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcStartFlow, "twk.sessions.start")

namespace twk::sessions {

namespace {

constexpr std::chrono::milliseconds kSnackBarTime {4000};

QString tr(const char *text)
{
    return QCoreApplication::translate("twk::sessions::StartSessionFlow", text);
}

setup::BrowserPromptStateRepository promptStates(const root::ProviderContainer &container)
{
    return setup::browserPromptStateRepositoryProvider(container.config().preferencesPath);
}

// Steps 7 to 10 once every gate has passed; the screen is still shown.
void connectAndStart(StartFlowScreen &screen, const SessionStartInput &input, const QString &token)
{
    root::ProviderContainer *container = screen.container();
    if (!container)
        return;
    if (input.afterWizard) {
        container->invalidate<SessionHistoryNotifier>();
        container->read<RecentTemplatesNotifier>()->refreshRecentTemplates();
    }
    auto *link = container->read<DaemonSocketClient>();
    link->connect();
    // Not awaited: the proxy request and START follow in the background, and
    // the start's completer exists before the screen asks for its outcome.
    link->sendStart(token, input.duration.durationSeconds(), input.templateId);

    ActiveSessionArguments arguments;
    arguments.remaining = input.duration.span();
    arguments.isUnlimited = input.duration.isUnlimited();
    arguments.templateId = input.templateId;
    arguments.title = input.title;
    arguments.refreshAfterStart = input.afterWizard;
    screen.replaceTopRoute(SessionsRoutes::kActiveSession, arguments.toRoute());
}

} // namespace

void startSessionFlow(StartFlowScreen &screen, const SessionStartInput &input)
{
    QObject *object = screen.screenObject();
    root::ProviderContainer *container = screen.container();
    if (!object || !container)
        return;
    const std::optional<QString> token = container->auth()->state().token;
    if (!token || token->isEmpty()) {
        screen.showSnackBar(tr("No session token found. Please log in again."), kSnackBarTime);
        return;
    }
    // Every continuation has the screen as its receiver: once the screen is
    // gone the rest of the flow never runs. The screen object owns `screen`.
    StartFlowScreen *s = &screen;
    const QString sessionToken = *token;
    screen.runUpdateGate()
        .andThen(object,
            [s](bool updateAllows) -> Task<bool> {
                if (!updateAllows)
                    return Task<bool>::ready(false);
                return s->runSetupGate();
            })
        .andThen(object,
            [object](bool setUp) -> Task<bool> {
                if (!setUp)
                    return Task<bool>::ready(false);
                return setup::showFirefoxWarningIfNeeded(object).then(object, [](Result<Done>) { return true; });
            })
        .andThen(object,
            [s](bool goOn) -> Task<bool> {
                if (!goOn || !s->container())
                    return Task<bool>::ready(false);
                return promptStates(*s->container()).clearAll().then(s->screenObject(), [](Result<int> cleared) {
                    if (!cleared.ok())
                        qCWarning(lcStartFlow).noquote()
                            << "BrowserPromptStateRepository.clearAll failed at start: " + cleared.error().logForm();
                    return true;
                });
            })
        .then(object, [s, input, sessionToken](Result<bool> goOn) {
            if (goOn.ok() && goOn.value())
                connectAndStart(*s, input, sessionToken);
            else if (!goOn.ok())
                qCWarning(lcStartFlow).noquote() << "Session start stopped: " + goOn.error().textForm();
        });
}

void startSessionFlow(StartFlowScreen &screen, const SessionTemplate &from)
{
    startSessionFlow(screen, SessionStartInput {from.templateId, from.originalUserIntent, from.duration, false});
}

void startSessionFlow(StartFlowScreen &screen, const SessionStartRequest &from)
{
    startSessionFlow(screen, SessionStartInput {from.templateId, from.title, from.duration, true});
}

} // namespace twk::sessions
