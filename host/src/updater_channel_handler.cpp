#include "updater_channel_handler.h"

#include "areas/update_area.h"

namespace twk::host {

void UpdaterChannelHandler::operator()(const channels::MethodCall &call, channels::ChannelReply reply) const
{
    updates_->handleUpdaterCall(call, reply);
}

} // namespace twk::host
