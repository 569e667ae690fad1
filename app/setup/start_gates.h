#pragma once

#include "async/task.h"
#include "browsers/browser_prompt_state_repository.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace twk::root {
class AppNavigator;
class ProviderContainer;
} // namespace twk::root

namespace twk::setup {

// The set-up checks a focus session's start passes. Until the set-up wizard
// and the browser warning are built, both let every start go on.
//
// True when set-up is complete (also after the wizard it opens); false after
// telling the user that set-up is still incomplete.
Task<bool> setupGate(QObject *screen);
// Completes when the Gecko-family browser warning was closed or not needed.
Task<Done> showFirefoxWarningIfNeeded(QObject *screen);
// Once a session has started: offers to close the running browsers, unless an
// outcome is remembered under `focusSessionId`, and remembers the new one
// there. Never fails.
Task<Done> promptCloseRunningBrowsers(QObject *screen, const std::optional<QString> &focusSessionId);

// Pushes the set-up wizard page on `navigator` and completes when the wizard
// has closed (finished or left). Fails while no wizard is built, so that no
// caller takes a wizard that never showed for a finished set-up.
Task<Done> openSetupWizard(root::AppNavigator *navigator);

// The Gecko-family browsers' warning state, counted over distinct ids.
struct BrowserWarningsSummary {
    int monitored = 0; // detected, not muted
    int dismissed = 0; // detected and muted
    int stale = 0; // muted, no longer detected
    bool operator==(const BrowserWarningsSummary &) const = default;
};
// Detects the Gecko-family browsers and reads the muted ids. May fail.
Task<BrowserWarningsSummary> summarizeBrowserWarnings(root::ProviderContainer &container);
// The browser-warnings panel: a QML Popup, without properties to set, that
// the opener creates, opens and destroys once it has closed.
QUrl browserWarningsPanelUrl();

} // namespace twk::setup
