#pragma once

#include "async/task.h"
#include "firefox_installation.h"

#include <QLoggingCategory>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcGecko)

namespace twk::channels {
class ChannelMessenger;
class ChannelResult;
} // namespace twk::channels

namespace twk::setup {

// The Gecko-family browsers of a "detectFirefox" reply, in the host's order:
// entries without an id are dropped, and so are repeats of an id and path.
// A channel error or a malformed reply is logged and reads as none; a host
// without the handler reads as none, silently.
FirefoxInstallations readFirefoxInstallations(const channels::ChannelResult &reply);

// Asks the host through the extensions channel; never fails. Without a
// messenger the call answers not-implemented.
Task<FirefoxInstallations> detectFirefoxInstallations(channels::ChannelMessenger *messenger, QObject *context);

// The detection as its users take it, so that tests can stand in for the host.
using FirefoxDetector = std::function<Task<FirefoxInstallations>(QObject *context)>;
FirefoxDetector hostFirefoxDetector(channels::ChannelMessenger *messenger);

} // namespace twk::setup
