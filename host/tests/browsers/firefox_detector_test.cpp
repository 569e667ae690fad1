#include "platform/browsers/firefox_detector.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

using namespace twk::host::browsers;

namespace {

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

struct Tree {
    QTemporaryDir dir;
    QString root() const { return dir.filePath("root"); }
    QString home() const { return dir.filePath("home"); }
    FirefoxDetector detector() const { return FirefoxDetector({root(), home()}); }
    void install(const QString &systemPath, const QByteArray &ini)
    {
        write(root() + systemPath + "/application.ini", ini);
    }
};

} // namespace

TEST(FirefoxDetector, NothingInstalledGivesAnEmptyList)
{
    Tree t;
    EXPECT_TRUE(t.detector().detect().empty());
    EXPECT_TRUE(FirefoxDetector::toReply(t.detector().detect()).isEmpty());
}

TEST(FirefoxDetector, FindsInstallsInTableOrderWithVersions)
{
    Tree t;
    t.install("/usr/lib/icecat", "[App]\nVendor=GNU\nName=IceCat\nVersion=115.9.0, ESR\n");
    t.install("/usr/lib/firefox-esr", "[Gecko]\nVersion=9\n[App]\nName=Firefox\nVersion=128.5.0esr\n");
    t.install("/opt/librewolf", "[App]\nName=LibreWolf\n"); // no version
    t.install("/snap/firefox/current/usr/lib/firefox", "[App]\nVersion=133.0\n"); // second firefox: the first wins
    write(t.home() + "/.mozilla/firefox/profiles.ini",
        "[General]\nStartWithLastProfile=1\n[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\n"
        "[Profile1]\nIsRelative=0\nPath=" +
            t.dir.filePath("elsewhere").toUtf8() + "\n[Profile2]\nPath=missing\n");
    QDir().mkpath(t.home() + "/.mozilla/firefox/abc.default");
    QDir().mkpath(t.dir.filePath("elsewhere"));
    // Newer releases: the XDG config folder.
    write(t.home() + "/.config/mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=x.default-esr\n");
    QDir().mkpath(t.home() + "/.config/mozilla/firefox/x.default-esr");

    const auto found = t.detector().detect();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].id, "org.mozilla.firefox");
    EXPECT_EQ(found[0].path, QFileInfo(t.root() + "/usr/lib/firefox-esr").canonicalFilePath());
    EXPECT_EQ(found[0].version, QString("128.5.0esr"));
    EXPECT_EQ(found[0].profileDirs,
        (QStringList {QDir::cleanPath(t.home() + "/.mozilla/firefox/abc.default"),
            QDir::cleanPath(t.dir.filePath("elsewhere")),
            QDir::cleanPath(t.home() + "/.config/mozilla/firefox/x.default-esr")}));
    EXPECT_EQ(found[1].id, "io.gitlab.librewolf-community");
    EXPECT_FALSE(found[1].version);
    EXPECT_EQ(found[2].variant, "iceCat");
    EXPECT_EQ(found[2].version, QString("115.9.0, ESR")); // commas are no list

    const QVariantList reply = FirefoxDetector::toReply(found);
    const QVariantMap first = reply[0].toMap();
    EXPECT_EQ(first,
        (QVariantMap {{"id", "org.mozilla.firefox"}, {"name", "Firefox"}, {"path", found[0].path},
            {"variant", "firefox"}, {"version", "128.5.0esr"}}));
    // Without a known version the key is absent, never null.
    EXPECT_FALSE(reply[1].toMap().contains("version"));
    EXPECT_EQ(reply[1].toMap().value("name"), "LibreWolf");
}

TEST(FirefoxDetector, OneInstallUnderSeveralIdentifiersIsReportedOnce)
{
    Tree t;
    t.install("/opt/zen", "[App]\nVersion=1.0.2\n");
    // Tor Browser's directory reached through a symlink is the same install.
    write(t.home() + "/tor-browser/Browser/application.ini", "[App]\nVersion=14.0\n");
    QDir().mkpath(t.home() + "/.local/share/torbrowser/tbb/x86_64");
    ASSERT_TRUE(QFile::link(t.home() + "/tor-browser", t.home() + "/.local/share/torbrowser/tbb/x86_64/tor-browser"));

    const auto found = t.detector().detect();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "app.zen-browser.zen");
    EXPECT_EQ(found[0].variant, "zen");
    EXPECT_EQ(found[1].id, "org.torproject.torbrowser");
    EXPECT_EQ(found[1].path, QFileInfo(t.home() + "/tor-browser/Browser").canonicalFilePath());
}

TEST(FirefoxDetector, FlatpakAndUnreadableInstalls)
{
    Tree t;
    t.install("/var/lib/flatpak/app/org.gnu.icecat/current/active/files/lib/icecat", "");
    write(t.home() +
            "/.local/share/flatpak/app/net.mullvad.MullvadBrowser/current/active/files/lib/mullvad-browser/"
            "application.ini",
        "[App]\nVersion=14.0.3\n");
    const auto found = t.detector().detect();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "net.mullvad.MullvadBrowser");
    EXPECT_EQ(found[0].name, "Mullvad Browser");
    EXPECT_EQ(found[0].version, QString("14.0.3"));
    // An empty application.ini still gives an entry with the table's name and no version.
    EXPECT_EQ(found[1].id, "org.gnu.IceCat");
    EXPECT_EQ(found[1].name, "IceCat");
    EXPECT_FALSE(found[1].version);
}
