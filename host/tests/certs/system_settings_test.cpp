#include "platform/certs/system_settings.h"

#include "../daemon/fake_tools.h"

#include <gtest/gtest.h>

using namespace twk::host::certs;
using namespace twk::host::testing;

TEST(SystemSettings, PanesMapToTheNearestDesktopPanel)
{
    const struct {
        QString pane;
        QString anchor;
        QString panel;
    } cases[] = {
        {"com.apple.preference.security", "Privacy_NetworkExtension", "network"},
        {"com.apple.LoginItems-Settings.extension", "", "applications"},
        {"com.apple.NetworkExtension-Settings", "", "network"}, {"com.apple.preference.security", "", "privacy"},
        {"com.apple.preference.general", "", "info-overview"}, {"", "", ""}, {"com.example.unknown", "Anchor", ""},
        {"com.apple.loginitems", "", ""}, // case-sensitive, as the route test is
    };
    for (const auto &c : cases)
        EXPECT_EQ(desktopPanelFor(c.pane, c.anchor), c.panel) << c.pane.toStdString() << "#" << c.anchor.toStdString();
}

TEST(SystemSettings, OpenerRunsTheSettingsCommandWithThePanel)
{
    QTemporaryDir root;
    const QString log = root.filePath("log");
    writeScript(root.filePath("opener"), QStringLiteral("echo \"$# $*\" > '%1'").arg(log));
    EXPECT_TRUE(DesktopSettingsOpener(root.filePath("opener")).open("network"));
    ASSERT_TRUE(waitUntil([&] { return !readText(log).isEmpty(); }));
    EXPECT_EQ(readText(log), "1 network\n");
    QFile::remove(log);
    EXPECT_TRUE(DesktopSettingsOpener(root.filePath("opener")).open(""));
    ASSERT_TRUE(waitUntil([&] { return !readText(log).isEmpty(); }));
    EXPECT_EQ(readText(log), "0 \n");
    EXPECT_FALSE(DesktopSettingsOpener(root.filePath("absent")).open("network"));
}
