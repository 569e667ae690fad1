#pragma once

#include "async/task.h"
#include "channels/method_channel.h"
#include "browsers/running_browser.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace twk::setup {

// The host's browser operations on the extensions channel. Nothing here
// fails: each host failure is logged (category "twk.setup.browsers") and
// becomes a neutral answer. Replies arrive only while `context` lives.
class BrowserChannelCalls {
public:
    explicit BrowserChannelCalls(channels::ChannelMessenger *messenger)
        : messenger_(messenger)
    { }

    // The running browser processes in the host's order; entries without a
    // bundle identifier are dropped. Empty on any failure.
    Task<QList<RunningBrowser>> listRunningBrowsersCall(QObject *context) const;
    // As above, but none when the host could not answer, so that a wait for
    // browsers to quit does not take a failed listing for "all gone".
    Task<std::optional<QList<RunningBrowser>>> listRunningBrowsersChecked(QObject *context) const;
    // Asks the browsers to quit. No call for an empty list; on a failure every
    // requested identifier counts as refused.
    Task<TerminateBrowsersResult> terminateBrowsersCall(const QStringList &bundleIds, QObject *context) const;
    // Brings the browser to the front; false without a call for an empty
    // identifier, and on any failure.
    Task<bool> activateApplicationCall(const QString &bundleId, QObject *context) const;

private:
    QPointer<channels::ChannelMessenger> messenger_;
};

} // namespace twk::setup
