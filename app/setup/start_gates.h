#pragma once

#include "async/task.h"
#include "browsers/browser_prompt_state_repository.h"
#include "gecko/browser_warnings_summary.h"
#include "startup/preference_store.h"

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
// is built, its gate lets every start go on.
//
// True when set-up is complete (also after the wizard it opens); false after
// telling the user that set-up is still incomplete.
Task<bool> setupGate(QObject *screen);
// Completes when the Gecko-family browser warning was closed or not needed:
// detects the browsers, leaves out the muted ones and, when any remain, shows
// the warning over `screen` (a screen's controller, or any object below one
// of its items). Never fails. (gecko/firefox_warning.cpp)
Task<Done> showFirefoxWarningIfNeeded(QObject *screen);
// Once a session has started: offers to close the running browsers, unless an
// outcome is remembered under `focusSessionId`, and remembers the new one
// there. Never fails.
Task<Done> promptCloseRunningBrowsers(QObject *screen, const std::optional<QString> &focusSessionId);

// Pushes the set-up wizard page on `navigator` and completes when the wizard
// has closed (finished or left). Fails while no wizard is built, so that no
// caller takes a wizard that never showed for a finished set-up.
Task<Done> openSetupWizard(root::AppNavigator *navigator);

// Detects the Gecko-family browsers and reads the muted ids. May fail.
// (gecko/browser_warnings_summary.cpp)
Task<BrowserWarningsSummary> summarizeBrowserWarnings(root::ProviderContainer &container);
// The browser-warnings panel: a QML Popup, without properties to set, that
// the opener creates, opens and destroys once it has closed.
// (gecko/browser_warnings_panel_controller.cpp)
QUrl browserWarningsPanelUrl();

} // namespace twk::setup
