/*
 * Runs the updater from feed to installed bundle against a local HTTP server, with a temporary
 * directory as the applications folder and a fresh key for each fixture. A test publishes a feed,
 * then runs a check, which turns the event loop until Recorder holds a new event, and may go on to
 * install. Results are read from the recorded events, the server's hit counts and the marker file
 * inside the bundle. Unless a mismatch is the point of the test, the bytes served and the bytes
 * signed must be the same, so archive and route are changed together. The signature check is also
 * tested alone.
 */
#include "platform/updates/appcast_updater.h"

#include "platform/updates/ed25519.h"
#include "platform/updates/updater_delegate.h"
#include "update_test_support.h"
#include "twk/testing/qprocess_lifetime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

using namespace twk::host::updates;
using namespace twk::host::updates::testing;

namespace {

// Creates missing parent directories first. ASSERT_TRUE needs a function returning void, and a
// failed open ends only this helper, not the calling test.
void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A file that cannot be opened reads as empty, so a missing marker shows up as a failed
// comparison.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A tar.gz holding Tarnwick.app with a marker file.
QByteArray makeArchive(const QString &workDir, const QByteArray &marker)
{
    // The source tree is cleared first because one test builds a second archive in the same work
    // directory, and old files would end up in it.
    const QString src = workDir + "/src";
    QDir(src).removeRecursively();
    write(src + "/Tarnwick.app/Contents/Info.plist", "<plist/>");
    write(src + "/Tarnwick.app/Contents/MacOS/marker", marker);
    const QString out = workDir + "/archive.tar.gz";
    QProcess tar;
    twk::testing::tieToTest(tar);
    // The -C option makes the entries start at Tarnwick.app instead of carrying the path of the
    // temporary directory.
    tar.start("tar", {"-czf", out, "-C", src, "Tarnwick.app"});
    tar.waitForFinished();
    return read(out);
}

// Turns each callback into one line of text whose first word names the outcome, such as "found 6".
// The install question is recorded and then passed to a real UpdaterDelegate, so its answer and
// its writing of the setup flag are tested too.
struct Recorder : UpdateObserver {
    UpdaterDelegate delegate {QString()};
    std::vector<QString> events;
    std::function<void()> atWillInstall;
    void onValidUpdateFound(const AppcastItem &item) override { events.push_back("found " + item.version); }
    void onNoUpdateFound(const QString &why) override { events.push_back("none " + why); }
    void onUpdateAborted(const QString &why) override { events.push_back("aborted " + why); }
    void onUpdatesOff(const QString &why, bool first) override
    {
        events.push_back((first ? "off first " : "off again ") + why);
    }
    bool onUpdateWillInstall(const AppcastItem &item) override
    {
        events.push_back("will-install " + item.version);
        // The hook runs before the delegate, which lets a test look at the bundle while the
        // install is still waiting for its answer.
        if (atWillInstall)
            atWillInstall();
        return delegate.onUpdateWillInstall(item);
    }
};

// Stages an installed "old build", an archive of a "new build" and a server that offers it. Tests
// create their updater after the fixture, so the updater is destroyed before the recorder and
// server it uses.
struct UpdaterFixture {
    QTemporaryDir dir;
    TestKey key;
    LocalServer server;
    Recorder recorder;
    QByteArray archive;

    UpdaterFixture()
    {
        archive = makeArchive(dir.filePath("work"), "new build");
        write(dir.filePath("Applications/Tarnwick.app/Contents/MacOS/marker"), "old build");
        server.routes["/archive.tar.gz"] = archive;
        // The delegate writes to the same file that settings() names. Its log is replaced by one
        // that does nothing.
        recorder.delegate = UpdaterDelegate(dir.filePath("prefs/preferences.ini"));
        recorder.delegate.log = [](const QString &) {};
    }

    // A length of -2 announces the real size of the archive, any other negative value leaves the
    // attribute out, and the rest is announced as given. An empty signature leaves out the
    // signature attribute, which makes the item unsigned.
    QByteArray item(
        const char *version, const QByteArray &signature, const QByteArray &extra = {}, qint64 length = -2) const
    {
        const qint64 len = length == -2 ? archive.size() : length;
        return "<item><title>T</title><twk:version>" + QByteArray(version) +
            "</twk:version>"
            "<twk:shortVersionString>" +
            QByteArray(version) +
            ".0</twk:shortVersionString>"
            "<enclosure url=\"" +
            server.url("/archive.tar.gz") + "\"" +
            (len >= 0 ? " length=\"" + QByteArray::number(len) + "\"" : QByteArray()) +
            (signature.isEmpty() ? QByteArray() : " twk:edSignature=\"" + signature.toBase64() + "\"") + "/>" + extra +
            "</item>";
    }
    // Replaces whatever feed was served before, so it must run before the check that is meant to
    // see it.
    void serveFeed(const QByteArray &items)
    {
        server.routes["/appcast.xml"] =
            "<rss version=\"2.0\" xmlns:twk=\"https://brackwell.com/xmlns/tarnwick-appcast\"><channel>" + items +
            "</channel></rss>";
    }
    // Describes an installation at version 5. Each call returns a new value, so a test can clear
    // or change one field without touching the others.
    UpdateSettings settings() const
    {
        UpdateSettings s;
        s.feedUrl = QUrl(QString::fromLatin1(server.url("/appcast.xml")));
        s.publicKey = key.publicKey();
        s.currentVersion = "5";
        s.currentShortVersion = "5.0";
        s.bundlePath = dir.filePath("Applications/Tarnwick.app");
        s.preferencesPath = dir.filePath("prefs/preferences.ini");
        return s;
    }
    // Runs one check to its end and returns what it reported.
    QString check(AppcastUpdater &updater)
    {
        // The count is taken before the check starts because some outcomes are reported from
        // within check() itself. Waiting for a larger count works for those and for the ones that
        // come later through the event loop.
        const size_t before = recorder.events.size();
        updater.check(AppcastUpdater::CheckKind::Information);
        EXPECT_TRUE(waitFor([&] { return recorder.events.size() > before; }));
        // The newest event is returned. If the wait runs out, the test has already been marked as
        // failed and this may be an older event.
        return recorder.events.empty() ? QString() : recorder.events.back();
    }
    QString bundleMarker() const
    {
        return QString::fromUtf8(read(dir.filePath("Applications/Tarnwick.app/Contents/MacOS/marker")));
    }
};

} // namespace

TEST(Ed25519, VerifiesOnlyTheSignedBytesUnderTheKey)
{
    TestKey key;
    TestKey other;
    const QByteArray msg = "archive bytes";
    const QByteArray sig = key.sign(msg);
    EXPECT_TRUE(verifyEd25519(key.publicKey(), msg, sig));
    EXPECT_FALSE(verifyEd25519(key.publicKey(), "archive bytez", sig));
    EXPECT_FALSE(verifyEd25519(other.publicKey(), msg, sig));
    // A signature of 63 bytes and a key of 31 bytes must be refused, not padded or read past their
    // end.
    EXPECT_FALSE(verifyEd25519(key.publicKey(), msg, sig.left(63)));
    EXPECT_FALSE(verifyEd25519(key.publicKey().left(31), msg, sig));
    EXPECT_FALSE(verifyEd25519({}, msg, {}));
    // An empty message is still a message: its signature is a real one and must verify, unlike the
    // empty key and signature above.
    EXPECT_TRUE(verifyEd25519(key.publicKey(), {}, key.sign({})));
}

TEST(AppcastUpdater, ReportsASignedNewerVersionAsValid)
{
    UpdaterFixture f;
    // The installed version is 5, so only 6 counts. The unsigned 5 at the end shows that an item
    // which is not chosen cannot abort the check.
    f.serveFeed(f.item("4", f.key.sign(f.archive)) + f.item("6", f.key.sign(f.archive)) + f.item("5", {}));
    AppcastUpdater updater(f.settings(), &f.recorder);
    EXPECT_EQ(f.check(updater), "found 6");
    ASSERT_TRUE(updater.readyUpdate());
    EXPECT_EQ(updater.readyUpdate()->displayVersion(), "6.0");
    // A second check reuses the verified download.
    EXPECT_EQ(f.check(updater), "found 6");
    EXPECT_EQ(f.server.hits.value("/archive.tar.gz"), 1);
}

TEST(AppcastUpdater, NewerOlderAndEqualVersions)
{
    struct Case {
        const char *offered;
        bool newer;
    };
    // 5.0.1 is above 5 because of its extra part, while 5.0 equals 5 and is not offered.
    for (const Case &c :
        {Case {"6", true}, Case {"5.0.1", true}, Case {"5", false}, Case {"5.0", false}, Case {"4.9", false}}) {
        UpdaterFixture f;
        f.serveFeed(f.item(c.offered, f.key.sign(f.archive)));
        AppcastUpdater updater(f.settings(), &f.recorder);
        const QString outcome = f.check(updater);
        EXPECT_EQ(outcome.startsWith("found "), c.newer) << c.offered << ": " << outcome.toStdString();
        if (!c.newer) {
            EXPECT_TRUE(outcome.startsWith("none ")) << outcome.toStdString();
            // The version is judged from the feed alone, so an item that is not newer costs no
            // download.
            EXPECT_EQ(f.server.hits.value("/archive.tar.gz"), 0);
        }
    }
}

TEST(AppcastUpdater, NeverAcceptsAnUnverifiedUpdate)
{
    // The items function may also change the server's routes before it returns the markup, so each
    // case gets its own fixture and calls it before the check.
    struct Case {
        const char *name;
        std::function<QByteArray(UpdaterFixture &)> items;
        const char *why;
    };
    const std::vector<Case> cases = {
        {"unsigned", [](UpdaterFixture &f) { return f.item("6", {}); }, "not signed"},
        {"tampered archive",
            [](UpdaterFixture &f) {
                // The signature is made over the intact archive and then one bit of the served
                // copy is flipped. Writing through the route detaches it from f.archive, which
                // stays whole, and the announced length still fits, so only the signature can
                // fail.
                const QByteArray sig = f.key.sign(f.archive);
                f.server.routes["/archive.tar.gz"][100] = char(f.archive[100] ^ 0x01);
                return f.item("6", sig);
            },
            "signature does not verify"},
        {"signed by another key",
            [](UpdaterFixture &f) {
                // The signature is correct for these bytes; only the key differs from the one in
                // the settings.
                TestKey other;
                return f.item("6", other.sign(f.archive));
            },
            "signature does not verify"},
        {"longer than announced",
            [](UpdaterFixture &f) { return f.item("6", f.key.sign(f.archive), {}, f.archive.size() - 10); },
            "wrong length"},
        {"archive missing",
            [](UpdaterFixture &f) {
                f.server.routes.remove("/archive.tar.gz");
                return f.item("6", f.key.sign(f.archive));
            },
            "could not be downloaded"},
    };
    for (const Case &c : cases) {
        UpdaterFixture f;
        // In the length case the signature is valid and the feed announces ten bytes too few, so a
        // good signature does not excuse a wrong length.
        f.serveFeed(c.items(f));
        AppcastUpdater updater(f.settings(), &f.recorder);
        const QString outcome = f.check(updater);
        EXPECT_TRUE(outcome.startsWith("aborted ") && outcome.contains(c.why))
            << c.name << ": " << outcome.toStdString();
        EXPECT_FALSE(updater.readyUpdate()) << c.name;
        // Installing is tried even though nothing is ready: a refused update must leave no way to
        // reach the bundle.
        EXPECT_FALSE(updater.installReadyUpdate().installed) << c.name;
        EXPECT_EQ(f.bundleMarker(), "old build") << c.name;
    }
}

TEST(AppcastUpdater, MalformedOrMissingFeedAborts)
{
    UpdaterFixture f;
    f.server.routes["/appcast.xml"] = "<rss><channel><item>";
    AppcastUpdater updater(f.settings(), &f.recorder);
    EXPECT_TRUE(f.check(updater).startsWith("aborted The feed is malformed"));
    // The same updater is used again, so this also shows that a failed check does not block the
    // next one.
    f.server.routes.remove("/appcast.xml");
    EXPECT_TRUE(f.check(updater).startsWith("aborted The update feed could not be read"));

    UpdateSettings none = f.settings();
    // Without a public key nothing could be verified, so a missing key counts as not configured
    // even though the feed address is set.
    none.publicKey.clear();
    AppcastUpdater unconfigured(none, &f.recorder);
    EXPECT_TRUE(f.check(unconfigured).contains("not configured"));
}

// The "first" mark is given once per updater and a background check does not renew it. A check the
// user asked for is answered with an abort instead, even after the state has been reported before.
TEST(AppcastUpdater, UnconfiguredUpdatesAreSaidOnceAndFailOnlyWhenTheUserAsks)
{
    UpdaterFixture f;
    UpdateSettings none = f.settings();
    none.feedUrl = QUrl();
    AppcastUpdater updater(none, &f.recorder);
    EXPECT_TRUE(f.check(updater).startsWith("off first Updates are not configured"));
    EXPECT_TRUE(f.check(updater).startsWith("off again "));
    updater.check(AppcastUpdater::CheckKind::Background);
    EXPECT_TRUE(f.recorder.events.back().startsWith("off again "));
    // No events are processed between this call and the next line, so the answer must come from
    // within check().
    updater.check(AppcastUpdater::CheckKind::UserVisible);
    EXPECT_TRUE(f.recorder.events.back().startsWith("aborted Updates are not configured"));
    EXPECT_EQ(f.server.hits.value("/appcast.xml"), 0);
}

TEST(AppcastUpdater, InstallsBySwappingTheBundleAfterTheSetupFlag)
{
    UpdaterFixture f;
    // The property has no type, so its value arrives as the text "YES" and has to be understood as
    // true during the install.
    f.serveFeed(f.item("6", f.key.sign(f.archive), "<twk:property name=\"setup_required\">YES</twk:property>"));
    AppcastUpdater updater(f.settings(), &f.recorder);
    ASSERT_EQ(f.check(updater), "found 6");
    QString markerAtWillInstall;
    // Set only after the check, and run from inside installReadyUpdate(), so it captures the
    // marker as it is just before the swap.
    f.recorder.atWillInstall = [&] { markerAtWillInstall = f.bundleMarker(); };

    const auto result = updater.installReadyUpdate();
    EXPECT_TRUE(result.installed) << result.message.toStdString();
    EXPECT_EQ(f.recorder.events.back(), "will-install 6");
    EXPECT_EQ(markerAtWillInstall, "old build"); // the flag comes before the swap
    EXPECT_EQ(f.bundleMarker(), "new build");
    QSettings prefs(f.dir.filePath("prefs/preferences.ini"), QSettings::IniFormat);
    EXPECT_EQ(prefs.value("tarnwick.setup_required"), QVariant(true));
    // Nothing is left beside the bundle but the bundle.
    EXPECT_EQ(QDir(f.dir.filePath("Applications")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"Tarnwick.app"});
    // A finished install uses up the ready update, so it cannot be installed a second time.
    EXPECT_FALSE(updater.readyUpdate());
}

TEST(AppcastUpdater, InstallWithoutSetupFlagOrWithBrokenArchive)
{
    UpdaterFixture f;
    // These bytes are signed and measured like any archive, so the check accepts them and the
    // failure comes only when they are unpacked.
    f.archive = "not a tarball";
    f.server.routes["/archive.tar.gz"] = f.archive;
    f.serveFeed(f.item("6", f.key.sign(f.archive), "<twk:property name=\"setup_required\">no</twk:property>"));
    AppcastUpdater updater(f.settings(), &f.recorder);
    ASSERT_EQ(f.check(updater), "found 6");
    const auto result = updater.installReadyUpdate();
    EXPECT_FALSE(result.installed);
    EXPECT_TRUE(result.message.contains("could not be unpacked")) << result.message.toStdString();
    EXPECT_EQ(f.bundleMarker(), "old build");
    // Neither the failed install nor the value "no" may leave a preference file behind.
    EXPECT_FALSE(QFile::exists(f.dir.filePath("prefs/preferences.ini")));

    UpdateSettings noTar = f.settings();
    // Here the archive is good again and only the unpacking program is missing, which must give a
    // different message from a broken archive.
    noTar.tar = f.dir.filePath("no-such-tar");
    f.archive = makeArchive(f.dir.filePath("work"), "new build");
    f.server.routes["/archive.tar.gz"] = f.archive;
    f.serveFeed(f.item("7", f.key.sign(f.archive)));
    AppcastUpdater second(noTar, &f.recorder);
    ASSERT_EQ(f.check(second), "found 7");
    EXPECT_TRUE(second.installReadyUpdate().message.contains("could not be started"));
    EXPECT_EQ(f.bundleMarker(), "old build");
}

TEST(AppcastUpdater, AnUnsavedSetupFlagStopsTheInstall)
{
    UpdaterFixture f;
    // The preference file's directory is a plain file: the write cannot succeed.
    write(f.dir.filePath("blocked"), "");
    // Only the delegate gets the blocked path; settings() still names the usual file. The new
    // delegate does not have the silent log of the old one, so that is set again below.
    f.recorder.delegate = UpdaterDelegate(f.dir.filePath("blocked/preferences.ini"));
    f.recorder.delegate.log = [](const QString &) {};
    f.serveFeed(f.item("6", f.key.sign(f.archive), "<twk:property name=\"setup_required\">1</twk:property>"));
    AppcastUpdater updater(f.settings(), &f.recorder);
    ASSERT_EQ(f.check(updater), "found 6");
    const auto result = updater.installReadyUpdate();
    EXPECT_FALSE(result.installed);
    EXPECT_TRUE(result.message.contains("flag could not be saved")) << result.message.toStdString();
    // The new version may need its setup step, so without a saved flag the old bundle has to stay
    // in place.
    EXPECT_EQ(f.bundleMarker(), "old build");
}
