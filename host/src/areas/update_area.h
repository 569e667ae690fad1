#pragma once

#include "channels/method_channel.h"

#include <QObject>

#include <memory>
#include <optional>

namespace twk::host::updates {
class AppcastUpdater;
class UpdatePrompt;
class UpdaterDelegate;
} // namespace twk::host::updates

namespace twk::host {

// Updates: answers the updater channel and owns the updater, its results and
// the update window.
class UpdateArea : public QObject, public std::enable_shared_from_this<UpdateArea> {
    Q_OBJECT
public:
    using QObject::QObject;

    void handleUpdaterCall(const channels::MethodCall &call, channels::ChannelReply reply);
    // The user-visible update check (the host's own update window).
    void checkForUpdates();
    // A silent probe; a newer probe answers the pending one "CHECK_SUPERSEDED".
    void checkUpdateInformation(channels::ChannelReply reply);
    // Answers the pending probe, always later on the main thread.
    void resolveUpdateCheck(const channels::ChannelResult &result);
    // Created at first use from the staged Info.plist and App's preference file.
    updates::AppcastUpdater &updaterController();
    updates::UpdatePrompt &updatePrompt();

private:
    std::optional<channels::ChannelReply> pendingUpdateCheckResult_; // hasUpdateAvailable
    std::shared_ptr<updates::UpdaterDelegate> updateDelegate_; // the updater's results
    std::shared_ptr<updates::AppcastUpdater> updaterController_; // created at the first update operation
    std::shared_ptr<updates::UpdatePrompt> updatePrompt_; // the update window
};

} // namespace twk::host
