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
class ProviderContainer;
}

namespace twk::setup {

// The browser checks a focus session's start passes (the set-up gate is
// wizard/setup_gate.h).
//
// Completes when the Gecko-family browser warning was closed or not needed:
// detects the browsers, leaves out the muted ones and, when any remain, shows
// the warning over `screen` (a screen's controller, or any object below one
// of its items). Never fails. (gecko/firefox_warning.cpp)
Task<Done> showFirefoxWarningIfNeeded(QObject *screen);
// Once a session has started: offers to close the running browsers, unless an
// outcome is remembered under `focusSessionId`, and remembers the new one
// there. Never fails.
Task<Done> promptCloseRunningBrowsers(QObject *screen, const std::optional<QString> &focusSessionId);

// Detects the Gecko-family browsers and reads the muted ids. May fail.
// (gecko/browser_warnings_summary.cpp)
Task<BrowserWarningsSummary> summarizeBrowserWarnings(root::ProviderContainer &container);
// The browser-warnings panel: a QML Popup, without properties to set, that
// the opener creates, opens and destroys once it has closed.
// (gecko/browser_warnings_panel_controller.cpp)
QUrl browserWarningsPanelUrl();

} // namespace twk::setup
