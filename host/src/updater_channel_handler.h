#pragma once

#include "channels/method_channel.h"

namespace twk::host {

class UpdateArea;

// The updater channel's handler: every call goes to the update area.
class UpdaterChannelHandler {
public:
    explicit UpdaterChannelHandler(std::shared_ptr<UpdateArea> updates)
        : updates_(std::move(updates))
    { }

    void operator()(const channels::MethodCall &call, channels::ChannelReply reply) const;

private:
    std::shared_ptr<UpdateArea> updates_;
};

} // namespace twk::host
