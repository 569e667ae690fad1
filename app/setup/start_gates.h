#pragma once

#include "async/task.h"
#include "startup/preference_store.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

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
// there. Never fails. Until the close-browsers dialog is built it shows nothing.
Task<Done> promptCloseRunningBrowsers(QObject *screen, const std::optional<QString> &focusSessionId);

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
