#include "updater_channel_handler.h"

#include "app_delegate.h"

namespace twk::host {

void UpdaterChannelHandler::operator()(const channels::MethodCall &call, channels::ChannelReply reply) const
{
    delegate_->handleUpdaterCall(call, reply);
}

} // namespace twk::host
