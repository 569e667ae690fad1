#pragma once

#include "channels/method_channel.h"

namespace twk::host {

class AppDelegate;

// The updater channel's handler. The update operations come with the host's
// update work; until then every method answers the not-implemented marker.
class UpdaterChannelHandler {
public:
    explicit UpdaterChannelHandler(std::shared_ptr<AppDelegate> delegate) : delegate_(std::move(delegate)) {}

    void operator()(const channels::MethodCall &call, channels::ChannelReply reply) const;

private:
    std::shared_ptr<AppDelegate> delegate_;
};

} // namespace twk::host
