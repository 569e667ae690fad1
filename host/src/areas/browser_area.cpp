#include "areas/browser_area.h"

#include "platform/browsers/browser_control.h"
#include "platform/browsers/firefox_detector.h"

namespace twk::host {

void BrowserArea::setBrowserControl(std::shared_ptr<browsers::BrowserControl> control)
{
    browserControl_ = std::move(control);
}

browsers::BrowserControl &BrowserArea::browserControl()
{
    if (!browserControl_)
        browserControl_ = browsers::BrowserControl::createDefault();
    return *browserControl_;
}

void BrowserArea::listRunningBrowsers(channels::ChannelReply reply)
{
    reply.success(browserControl().listRunningBrowsers());
}

void BrowserArea::terminateBrowsers(const QStringList &bundleIds, channels::ChannelReply reply)
{
    reply.success(browserControl().terminateBrowsers(bundleIds));
}

void BrowserArea::activateApplication(const QString &bundleId, channels::ChannelReply reply)
{
    // No bundle identifier names no application.
    if (bundleId.isEmpty())
        return reply.success(false);
    reply.success(browserControl().activateApplication(bundleId));
}

void BrowserArea::detectFirefox(channels::ChannelReply reply)
{
    const browsers::FirefoxDetector detector;
    reply.success(browsers::FirefoxDetector::toReply(detector.detect()));
}

} // namespace twk::host
