#pragma once

#include "async/task.h"
#include "channels/method_channel.h"
#include "browsers/browser_prompt_state_repository.h"
#include "browsers/close_browsers_controller.h"

#include <QPointer>
#include <QQuickItem>
#include <QUrl>

#include <optional>

namespace twk::setup {

// What the close-browsers prompt works with.
struct BrowserPromptScope {
    // The screen that runs the prompt; every step stops once it is gone.
    QPointer<QObject> screen;
    // The item the dialog opens over (its QML engine makes the dialog).
    QPointer<QQuickItem> dialogParent;
    QPointer<channels::ChannelMessenger> messenger;
    BrowserPromptStateRepository states {nullptr};
    CloseBrowsersSeams seams;
};

// The scope of a screen controller: its provider container's host channel
// and preferences, the nearest item above it for the dialog.
BrowserPromptScope browserPromptScopeOf(QObject *screen);

QUrl closeBrowsersDialogUrl();

// Lists the running browsers and, when there are any, shows the dialog over
// them (a tap outside does not close it). None when no browser runs, the
// screen is gone, or the dialog closed without an answer; else its answer.
// Fails only when the dialog cannot be made.
Task<std::optional<bool>> showCloseBrowsersDialogIfRunning(const BrowserPromptScope &scope);

// Offers to close the running browsers unless an outcome is remembered under
// `focusSessionId`, and then remembers the new one there (nothing is read or
// remembered without an identifier). Never fails; its failures are logged.
Task<Done> promptCloseRunningBrowsers(const BrowserPromptScope &scope, const std::optional<QString> &focusSessionId);

} // namespace twk::setup
