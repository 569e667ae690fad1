#include "platform/setup/proxy_preferences_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace twk::host::setup;

TEST(FileProxyPreferencesStore, SavesReloadsAndKeepsOthersUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state/network-extension-preferences.json");
    FileProxyPreferencesStore store(path);
    QList<TransparentProxyConfiguration> all;
    QString error;
    ASSERT_TRUE(store.loadAll(&all, &error)); // no file: nothing saved yet
    EXPECT_TRUE(all.isEmpty());

    TransparentProxyConfiguration foreign;
    foreign.localizedDescription = "no protocol";
    ASSERT_TRUE(store.save(&foreign, &error));
    TransparentProxyConfiguration ours;
    ours.protocolType = QStringLiteral("tunnelProvider");
    ours.providerBundleIdentifier = QStringLiteral("com.brackwell.tarnwick.redirector");
    ours.serverAddress = "/home/twk-agent.sock";
    ours.enabled = true;
    ASSERT_TRUE(store.save(&ours, &error));
    EXPECT_FALSE(ours.id.isEmpty());
    ASSERT_TRUE(store.setConnectionStatus(ours.id, ProxyConnectionStatus::Connected, &error));

    TransparentProxyConfiguration reloaded;
    reloaded.id = ours.id;
    ASSERT_TRUE(FileProxyPreferencesStore(path).load(&reloaded, &error));
    EXPECT_TRUE(reloaded.isOurs("com.brackwell.tarnwick.redirector"));
    EXPECT_EQ(reloaded.serverAddress, "/home/twk-agent.sock");
    EXPECT_TRUE(reloaded.enabled);
    EXPECT_EQ(reloaded.status, ProxyConnectionStatus::Connected);

    ASSERT_TRUE(store.loadAll(&all, &error));
    ASSERT_EQ(all.size(), 2);
    EXPECT_FALSE(all[0].protocolType.has_value());
    EXPECT_FALSE(all[0].isOurs("com.brackwell.tarnwick.redirector"));
    // The state directory is private to the user.
    EXPECT_EQ(QFileInfo(dir.filePath("state")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST(FileProxyPreferencesStore, DamagedFileIsALoadError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    FileProxyPreferencesStore store(path);
    QList<TransparentProxyConfiguration> all;
    QString error;
    EXPECT_FALSE(store.loadAll(&all, &error));
    EXPECT_EQ(error, QStringLiteral("The network extension preferences are damaged"));
    TransparentProxyConfiguration c;
    EXPECT_FALSE(store.save(&c, &error)); // never overwrites what it cannot read
}

TEST(TransparentProxyConfiguration, OursOnlyWithTunnelProviderAndExactIdentifier)
{
    TransparentProxyConfiguration c;
    EXPECT_FALSE(c.isOurs("com.brackwell.tarnwick.redirector"));
    c.protocolType = QStringLiteral("tunnelProvider");
    EXPECT_FALSE(c.isOurs("com.brackwell.tarnwick.redirector"));
    c.providerBundleIdentifier = QStringLiteral("com.brackwell.tarnwick.Redirector");
    EXPECT_FALSE(c.isOurs("com.brackwell.tarnwick.redirector"));
    c.providerBundleIdentifier = QStringLiteral("com.brackwell.tarnwick.redirector");
    EXPECT_TRUE(c.isOurs("com.brackwell.tarnwick.redirector"));
    c.protocolType = QStringLiteral("packetTunnel");
    EXPECT_FALSE(c.isOurs("com.brackwell.tarnwick.redirector"));
}
