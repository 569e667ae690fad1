#pragma once

#include "async/task.h"
#include "templates/focus_duration.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

struct SessionStartRequest;
struct SessionTemplate;

// What the start flow needs of the screen it runs for: the home page, or the
// home page under the new-session wizard.
class StartFlowScreen {
public:
    virtual ~StartFlowScreen() = default;
    // Once this object is gone the flow stops without a word.
    virtual QObject *screenObject() = 0;
    virtual root::ProviderContainer *container() = 0;
    virtual void showSnackBar(const QString &text, std::chrono::milliseconds shownFor) = 0;
    // True lets the session start; false when an update is required (the
    // gate has shown its own page).
    virtual Task<bool> runUpdateGate() = 0;
    // True when this machine is set up, after the set-up wizard if need be;
    // false when the gate has told the user that set-up is incomplete.
    virtual Task<bool> runSetupGate() = 0;
    // Replaces the topmost route: the wizard's, or the home page's.
    virtual void replaceTopRoute(const QString &route, const QVariantMap &arguments) = 0;
};

// What a start needs of either entry.
struct SessionStartInput {
    QString templateId;
    QString title;
    FocusDuration duration = FocusDuration::unlimited();
    // After the wizard: the history and recent lists are refreshed, as the
    // new template belongs in them.
    bool afterWizard = false;
};

// The one road to a session: the token, the update gate, the set-up gate, the
// browser warning, a clean slate of browser prompts, then START through the
// session link and the active-session route. Callers do not wait.
void startSessionFlow(StartFlowScreen &screen, const SessionStartInput &input);
void startSessionFlow(StartFlowScreen &screen, const SessionTemplate &from);
void startSessionFlow(StartFlowScreen &screen, const SessionStartRequest &from);

} // namespace twk::sessions
