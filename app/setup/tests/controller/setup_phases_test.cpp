#include "controller/setup_phases.h"

#include <gtest/gtest.h>

namespace twk::setup {
namespace {

TEST(SetupStatusLines, NetworkExtension)
{
    using P = NetworkExtensionInstallPhase;
    const struct {
        P phase;
        QString message;
        QString line;
        bool busy;
    } cases[] = {
        {P::idle, {}, {}, false},
        {P::success, {}, {}, false},
        {P::installing, {}, "Registering proxy connection…", true},
        {P::awaitingEnable, {}, "Turn the proxy connection on for Tarnwick in Settings…", true},
        {P::failed, "Denied", "Denied", false},
        {P::failed, {}, "Something went wrong.", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(setupEnumText(c.phase).toStdString());
        EXPECT_EQ(networkExtensionStatusText(c.phase, c.message), c.line);
        EXPECT_EQ(networkExtensionBusy(c.phase), c.busy);
    }
}

TEST(SetupStatusLines, BackgroundService)
{
    using P = DaemonInstallPhase;
    const struct {
        P phase;
        QString message;
        QString line;
        bool busy;
    } cases[] = {
        {P::idle, {}, {}, false},
        {P::success, {}, {}, false},
        {P::checking, {}, "Checking background service…", true},
        {P::registering, {}, "Registering background service…", true},
        {P::awaitingApproval, {}, "Waiting for you to enable Tarnwick in Settings…", true},
        {P::startingDaemon, {}, "Approved. Starting the background service…", true},
        {P::recovering, {}, "Background service did not start. Clearing prior registration and trying again…", true},
        {P::failed, "Recovery failed.", "Recovery failed.", false},
        {P::failed, {}, "Something went wrong.", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(setupEnumText(c.phase).toStdString());
        EXPECT_EQ(backgroundServiceStatusText(c.phase, c.message), c.line);
        EXPECT_EQ(backgroundServiceBusy(c.phase), c.busy);
    }
}

} // namespace
} // namespace twk::setup
