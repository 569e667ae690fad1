#include "app_delegate.h"

#include "areas/update_area.h"
#include "channels/extensions_channel.h"
#include "channels/updater_channel.h"
#include "extensions_channel_handler.h"
#include "host_areas.h"
#include "platform/daemon/service_manager.h"
#include "updater_channel_handler.h"

#include "twk/common/daemon_locations.h"

#include <QQmlEngine>

namespace twk::host {

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
    , twkSocketPath_(captureSocketPath())
    , areas_(std::make_shared<HostAreas>(twkSocketPath_))
    , updates_(std::make_shared<UpdateArea>())
{ }

AppDelegate::~AppDelegate() = default;

QString AppDelegate::captureSocketPath()
{
    const bool asRoot = daemon::ServiceManagerSettings::fromEnvironment().daemonRunsAsRoot();
    const auto home = common::daemonHomeFor(asRoot) / common::kCaptureSocketName;
    return QString::fromStdString(home.string());
}

void AppDelegate::applicationDidFinishLaunching(QQmlEngine *engine)
{
    if (channelsOpen_)
        return;
    channelsOpen_ = true;
    auto *messenger = channels::ChannelMessenger::of(engine);
    channels::MethodChannel extensions(channels::ExtensionsChannel::kName, messenger);
    channels::MethodChannel updater(channels::UpdaterChannel::kName, messenger);
    extensions.setMethodCallHandler(ExtensionsChannelHandler(areas_, this));
    updater.setMethodCallHandler(UpdaterChannelHandler(updates_));
}

BrowserArea &AppDelegate::browserArea()
{
    return areas_->browsers;
}

} // namespace twk::host
