#pragma once

#include "channels/method_channel.h"

#include <QStringList>

#include <memory>

namespace twk::host::browsers {
class BrowserControl;
}

namespace twk::host {

// Browsers: the running ones, ending them, bringing an application forward
// and finding Firefox.
class BrowserArea {
public:
    void listRunningBrowsers(channels::ChannelReply reply);
    void terminateBrowsers(const QStringList &bundleIds, channels::ChannelReply reply);
    void activateApplication(const QString &bundleId, channels::ChannelReply reply);
    void detectFirefox(channels::ChannelReply reply);

    // Browser control over other process and launcher seams (tests); by default
    // the real /proc, SIGTERM and desktop-entry launcher, created at first use.
    void setBrowserControl(std::shared_ptr<browsers::BrowserControl> control);
    browsers::BrowserControl &browserControl();

private:
    std::shared_ptr<browsers::BrowserControl> browserControl_;
};

} // namespace twk::host
