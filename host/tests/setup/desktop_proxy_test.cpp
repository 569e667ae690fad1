#include "fake_gsettings.h"
#include "platform/setup/desktop_proxy.h"

#include <gtest/gtest.h>

using namespace twk::host::setup;
using namespace twk::host::setup::test;

namespace {

void expectUserSettings(const FakeGsettings &g)
{
    EXPECT_EQ(g.get("org.gnome.system.proxy", "mode"), "'auto'");
    EXPECT_EQ(g.get("org.gnome.system.proxy", "ignore-hosts"), "['localhost', '*.corp']");
    EXPECT_EQ(g.get("org.gnome.system.proxy.http", "host"), "'proxy.corp'");
    EXPECT_EQ(g.get("org.gnome.system.proxy.http", "port"), "3128");
    EXPECT_EQ(g.get("org.gnome.system.proxy.https", "host"), "''");
    EXPECT_EQ(g.get("org.gnome.system.proxy.https", "port"), "0");
}

} // namespace

TEST(GsettingsDesktopProxy, PointsAtThePortTheDaemonGivesTheAgent)
{
    // Moved for the daemon, moved for the browsers: a proxy nobody serves
    // would cut the user off the web.
    qputenv("TWK_AGENT_LISTEN_PORT", "18080");
    FakeGsettings g;
    GsettingsDesktopProxy proxy(g.program(), g.savedPath());
    QString error;
    ASSERT_TRUE(proxy.apply(&error)) << error.toStdString();
    qunsetenv("TWK_AGENT_LISTEN_PORT");
    EXPECT_EQ(g.get("org.gnome.system.proxy.http", "port"), "18080");
    EXPECT_EQ(g.get("org.gnome.system.proxy.https", "port"), "18080");
}

TEST(GsettingsDesktopProxy, AppliesOursAndRestoresTheUsersSettings)
{
    FakeGsettings g;
    GsettingsDesktopProxy proxy(g.program(), g.savedPath());
    ASSERT_TRUE(proxy.available());
    QString error;
    ASSERT_TRUE(proxy.apply(&error)) << error.toStdString();
    EXPECT_EQ(g.get("org.gnome.system.proxy", "mode"), "'manual'");
    EXPECT_EQ(g.get("org.gnome.system.proxy.http", "host"), "'127.0.0.1'");
    EXPECT_EQ(g.get("org.gnome.system.proxy.http", "port"), "8080");
    EXPECT_EQ(g.get("org.gnome.system.proxy.https", "host"), "'127.0.0.1'");
    EXPECT_EQ(g.get("org.gnome.system.proxy.https", "port"), "8080");
    EXPECT_EQ(g.get("org.gnome.system.proxy", "ignore-hosts"), "['localhost', '127.0.0.0/8', '::1']");

    // A second apply (a second start) must not remember our own settings.
    ASSERT_TRUE(proxy.apply(&error));
    ASSERT_TRUE(proxy.restore(&error)) << error.toStdString();
    expectUserSettings(g);
    EXPECT_FALSE(QFile::exists(g.savedPath()));
    // Nothing remembered: restoring again changes nothing.
    g.put("org.gnome.system.proxy", "mode", "'none'");
    EXPECT_TRUE(proxy.restore(&error));
    EXPECT_EQ(g.get("org.gnome.system.proxy", "mode"), "'none'");
}

TEST(GsettingsDesktopProxy, RememberedSettingsSurviveTheHost)
{
    FakeGsettings g;
    QString error;
    ASSERT_TRUE(GsettingsDesktopProxy(g.program(), g.savedPath()).apply(&error));
    // A new host run still knows the user's settings.
    ASSERT_TRUE(GsettingsDesktopProxy(g.program(), g.savedPath()).restore(&error));
    expectUserSettings(g);
}

TEST(GsettingsDesktopProxy, FailuresAreOrdinaryOutcomes)
{
    FakeGsettings noSchema(false);
    EXPECT_FALSE(GsettingsDesktopProxy(noSchema.program(), noSchema.savedPath()).available());
    EXPECT_FALSE(GsettingsDesktopProxy(noSchema.dir.filePath("missing-tool"), noSchema.savedPath()).available());

    QString error;
    GsettingsDesktopProxy missing(noSchema.dir.filePath("missing-tool"), noSchema.savedPath());
    EXPECT_FALSE(missing.apply(&error));
    EXPECT_TRUE(error.contains("is not available")) << error.toStdString();

    FakeGsettings g;
    g.touch("fail-set");
    GsettingsDesktopProxy refused(g.program(), g.savedPath());
    EXPECT_FALSE(refused.apply(&error));
    EXPECT_EQ(error, QStringLiteral("set refused"));
    // The remembered copy is kept until a restore succeeds.
    EXPECT_FALSE(refused.restore(&error));
    EXPECT_TRUE(QFile::exists(g.savedPath()));
    g.remove("fail-set");
    EXPECT_TRUE(refused.restore(&error));
    expectUserSettings(g);

    // Writes that succeed and are lost would let a session run unfiltered.
    g.touch("lose-set");
    GsettingsDesktopProxy lost(g.program(), g.savedPath());
    EXPECT_FALSE(lost.apply(&error));
    EXPECT_EQ(error,
        QStringLiteral("GNOME's proxy setting org.gnome.system.proxy.http host did not keep its new value: the "
                       "desktop's settings store cannot be reached"));
    expectUserSettings(g);
}
