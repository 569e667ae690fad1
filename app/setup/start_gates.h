#pragma once

#include "async/task.h"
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
// wizard/setup_gate.h). Until the browser warning is built it lets every start go on.
//
// Completes when the Gecko-family browser warning was closed or not needed.
Task<Done> showFirefoxWarningIfNeeded(QObject *screen);
// Once a session has started: offers to close the running browsers, unless an
// outcome is remembered under `focusSessionId`, and remembers the new one
// there. Never fails. Until the close-browsers dialog is built it shows nothing.
Task<Done> promptCloseRunningBrowsers(QObject *screen, const std::optional<QString> &focusSessionId);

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

// The remembered outcomes of the close-browsers prompt, one per focus session,
// in the preference store.
class BrowserPromptStateRepository {
public:
    static inline const QString kStatePrefix = QStringLiteral("browser_prompt_state.v1.");
    static inline const QString kStampPrefix = QStringLiteral("browser_prompt_state.v1.ts.");

    using StoreOpener = std::function<std::unique_ptr<startup::PreferenceStore>()>;
    explicit BrowserPromptStateRepository(StoreOpener open)
        : open_(std::move(open))
    { }

    // Forgets every outcome with its time-stamp; gives how many outcomes went.
    // Fails when the store cannot be written.
    Task<int> clearAll() const;

private:
    StoreOpener open_;
};

} // namespace twk::setup
