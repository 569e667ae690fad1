/*
 * Tests the updater's method channel and update window through a real AppDelegate, from the
 * incoming call to the answer or the installed bundle. The fixture writes an Info.plist, points
 * the host at it through environment variables and launches the delegate. A test then publishes
 * its feed, makes calls whose results arrive in shared slots, and waits until the slots are
 * filled. Signed items need the fixture's key and server, so the tests start with an empty feed
 * and replace it before the first check.
 */
#include "app_delegate.h"
#include "areas/update_area.h"
#include "channels/updater_channel.h"
#include "platform/updates/update_prompt.h"
#include "update_test_support.h"
#include "twk/testing/qprocess_lifetime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>

using namespace twk::channels;
using namespace twk::host;
using namespace twk::host::updates::testing;

namespace {

// The host reads the staged Info.plist and App's preference file from these
// settings at its first update operation.
struct UpdaterChannelFixture {
    // Members are destroyed in reverse order, so the fixture lets go of the delegate before the
    // engine, the server and the directory go away.
    QTemporaryDir dir;
    TestKey key;
    LocalServer server;
    QQmlEngine engine;
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();

    explicit UpdaterChannelFixture(const QByteArray &feedItems, const QByteArray &publicKeyB64 = {})
    {
        // The plist carries the key as base64. A test may pass its own text to configure a key
        // that cannot work.
        const QByteArray pub = publicKeyB64.isEmpty() ? key.publicKey().toBase64() : publicKeyB64;
        QFile plist(dir.filePath("Info.plist"));
        EXPECT_TRUE(plist.open(QIODevice::WriteOnly));
        // The installed build is 5, so items with 6 or 9 are updates and 5 is not.
        plist.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                    "<key>CFBundleShortVersionString</key><string>5.0</string>"
                    "<key>CFBundleVersion</key><string>5</string>"
                    "<key>TWKUpdateFeedURL</key><string>" +
            server.url("/appcast.xml") +
            "</string>"
            "<key>TWKUpdatePublicEDKey</key><string>" +
            pub + "</string></dict></plist>");
        plist.close();
        server.routes["/appcast.xml"] =
            "<rss version=\"2.0\" xmlns:twk=\"https://brackwell.com/xmlns/tarnwick-appcast\"><channel>" + feedItems +
            "</channel></rss>";
        // The paths are set before the launch so that no update operation can run with other
        // values.
        qputenv("TWK_INFO_PLIST", dir.filePath("Info.plist").toUtf8());
        qputenv("TWK_PREFERENCES_PATH", dir.filePath("preferences.ini").toUtf8());
        qputenv("TWK_BUNDLE_PATH", dir.filePath("Tarnwick.app").toUtf8());
        qputenv("TWK_UPDATE_WINDOW_HIDDEN", "1");
        delegate->applicationDidFinishLaunching(&engine);
    }
    ~UpdaterChannelFixture()
    {
        // Environment variables belong to the whole process, so without this they would carry over
        // to the next fixture, even within one test.
        for (const char *v : {"TWK_INFO_PLIST", "TWK_PREFERENCES_PATH", "TWK_BUNDLE_PATH", "TWK_UPDATE_WINDOW_HIDDEN"})
            qunsetenv(v);
    }

    // Also puts the archive on the server, at a path all items share, so a second call replaces
    // the first archive. The signature covers the bytes given here; a test that changes the route
    // afterwards gets a mismatch.
    QByteArray signedItem(const char *version, const QByteArray &archive)
    {
        server.routes["/a.tar.gz"] = archive;
        return "<item><twk:version>" + QByteArray(version) + "</twk:version><enclosure url=\"" +
            server.url("/a.tar.gz") + "\" length=\"" + QByteArray::number(archive.size()) + "\" twk:edSignature=\"" +
            key.sign(archive).toBase64() + "\"/></item>";
    }

    // Returns a slot that stays empty until the answer comes. The callback owns a share of it, so
    // an answer that arrives after the test has stopped waiting still has a valid place to go.
    std::shared_ptr<std::optional<ChannelResult>> call(const QString &method)
    {
        auto result = std::make_shared<std::optional<ChannelResult>>();
        MethodChannel(UpdaterChannel::kName, ChannelMessenger::of(&engine))
            .invokeMethod(method, QVariant(), &engine, [result](const ChannelResult &r) { *result = r; });
        return result;
    }
};

} // namespace

TEST(UpdaterChannel, SecondProbeSupersedesTheFirst)
{
    UpdaterChannelFixture f("");
    f.server.routes["/appcast.xml"] =
        "<rss version=\"2.0\" xmlns:twk=\"https://brackwell.com/xmlns/tarnwick-appcast\"><channel>" +
        f.signedItem("6", "archive") + "</channel></rss>";
    auto first = f.call("hasUpdateAvailable");
    // No events are processed between the two calls, so the second one meets a probe that is still
    // waiting.
    auto second = f.call("hasUpdateAvailable");
    // Both slots must be filled before they are read, and the older call gets an answer too
    // instead of being left waiting.
    ASSERT_TRUE(waitFor([&] { return first->has_value() && second->has_value(); }));
    ASSERT_TRUE((*first)->isError());
    EXPECT_EQ((*first)->error().code, "CHECK_SUPERSEDED");
    EXPECT_EQ((*first)->error().message, "A newer update check superseded this one.");
    EXPECT_FALSE((*first)->error().details.isValid());
    ASSERT_TRUE((*second)->isValue());
    EXPECT_EQ((*second)->value(), QVariant(true));
    EXPECT_EQ(f.server.hits.value("/appcast.xml"), 1); // one check answered both calls
}

TEST(UpdaterChannel, ProbeAnswersFalseOrTheAbortError)
{
    {
        UpdaterChannelFixture f("");
        f.server.routes["/appcast.xml"] =
            "<rss version=\"2.0\" xmlns:twk=\"https://brackwell.com/xmlns/tarnwick-appcast\"><channel>" +
            f.signedItem("5", "same build") + "</channel></rss>";
        auto r = f.call("hasUpdateAvailable");
        ASSERT_TRUE(waitFor([&] { return r->has_value(); }));
        // Having no newer version is an ordinary answer, not an error.
        EXPECT_EQ((*r)->value(), QVariant(false));
    }
    {
        // A tampered archive is never reported as a valid update.
        UpdaterChannelFixture f("");
        const QByteArray item = f.signedItem("6", "original");
        // The replacement has eight bytes like "original", so the announced length still fits and
        // the signature is what fails.
        f.server.routes["/a.tar.gz"] = "origina1";
        f.server.routes["/appcast.xml"] =
            "<rss version=\"2.0\" xmlns:twk=\"https://brackwell.com/xmlns/tarnwick-appcast\"><channel>" + item +
            "</channel></rss>";
        auto r = f.call("hasUpdateAvailable");
        ASSERT_TRUE(waitFor([&] { return r->has_value(); }));
        ASSERT_TRUE((*r)->isError());
        EXPECT_EQ((*r)->error().code, "UPDATE_ABORTED");
        EXPECT_EQ((*r)->error().message, "The update's signature does not verify.");
    }
}

TEST(UpdaterChannel, ChecksAnswerNullAtOnceAndOtherNamesAreNotImplemented)
{
    UpdaterChannelFixture f("", "bm90IGEga2V5"); // a key that is no Ed25519 key: the check fails later
    auto fg = f.call("checkForUpdates");
    auto bg = f.call("checkForUpdatesInBackground");
    // Method names are matched exactly, so a difference in case alone makes the name unknown.
    auto other = f.call("hasupdateavailable");
    ASSERT_TRUE(waitFor([&] { return fg->has_value() && bg->has_value() && other->has_value(); }));
    // The null answer means only that the call was accepted. It is a success even though this
    // check cannot succeed, so the caller learns nothing about the outcome from it.
    EXPECT_TRUE((*fg)->isValue() && (*fg)->value().isNull());
    EXPECT_TRUE((*bg)->isValue() && (*bg)->value().isNull());
    EXPECT_TRUE((*other)->isNotImplemented());
    // The user-visible check shows its failure in the host's update window.
    const auto &state = f.delegate->updateArea().updatePrompt().state();
    // There is no further wait here, so the failure must be in the prompt by the time the three
    // answers have arrived.
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.title, "Update failed");
    EXPECT_TRUE(state.message.contains("not configured"));
}

TEST(UpdaterChannel, AResultWithoutPendingProbeChangesNothing)
{
    UpdaterChannelFixture f("");
    // Nobody is waiting for this true. Were it kept for later, the probe below would answer true
    // instead of false.
    f.delegate->updateArea().resolveUpdateCheck(ChannelResult::success(true));
    QCoreApplication::processEvents();
    auto r = f.call("hasUpdateAvailable"); // the feed has no items: false
    ASSERT_TRUE(waitFor([&] { return r->has_value(); }));
    EXPECT_EQ((*r)->value(), QVariant(false));
}

TEST(UpdaterChannel, UpdateWindowInstallsAVerifiedUpdate)
{
    UpdaterChannelFixture f("");
    // The staged bundle and an archive of its successor.
    QDir().mkpath(f.dir.filePath("Tarnwick.app/Contents"));
    // The successor is built in its own directory under the same bundle name. The staged bundle
    // gets no Info.plist, so finding one there later proves that the swap took place.
    QDir().mkpath(f.dir.filePath("src/Tarnwick.app/Contents"));
    // Opening for writing is enough to create the file; its content does not matter to this test.
    QFile(f.dir.filePath("src/Tarnwick.app/Contents/Info.plist")).open(QIODevice::WriteOnly);
    QProcess tar;
    twk::testing::tieToTest(tar);
    tar.start("tar", {"-czf", f.dir.filePath("new.tar.gz"), "-C", f.dir.filePath("src"), "Tarnwick.app"});
    // The archive is read only after tar has finished, as its bytes are measured and signed.
    ASSERT_TRUE(tar.waitForFinished());
    QFile archive(f.dir.filePath("new.tar.gz"));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    const QByteArray bytes = archive.readAll();
    QByteArray item = f.signedItem("9", bytes);
    // The property is added after signing. That is possible because the signature covers the
    // archive bytes and not the feed.
    item.replace("</item>", "<twk:property name=\"setup_required\" type=\"boolean\">true</twk:property></item>");
    f.server.routes["/appcast.xml"] =
        "<rss version=\"2.0\" xmlns:twk=\"https://brackwell.com/xmlns/tarnwick-appcast\"><channel>" + item +
        "</channel></rss>";

    f.delegate->updateArea().checkForUpdates();
    auto &prompt = f.delegate->updateArea().updatePrompt();
    // The window must show the running check at once, before any event has been processed.
    EXPECT_TRUE(prompt.busy());
    // Installing becomes possible only when the download has arrived and been verified, which
    // needs the event loop.
    ASSERT_TRUE(waitFor([&] { return prompt.canInstall(); }));
    prompt.install();
    // install() does its work before it returns, so the title can be read without another wait.
    EXPECT_EQ(prompt.title(), "Update installed") << prompt.message().toStdString();
    EXPECT_TRUE(QFile::exists(f.dir.filePath("Tarnwick.app/Contents/Info.plist")));
    QSettings prefs(f.dir.filePath("preferences.ini"), QSettings::IniFormat);
    // An install from the window stores the setup flag as well, in the preference file named by
    // the environment.
    EXPECT_EQ(prefs.value("tarnwick.setup_required"), QVariant(true));
    prompt.dismiss();
    EXPECT_FALSE(prompt.state().visible);
}

TEST(UpdaterChannel, ABackgroundResultAnswersThePendingProbe)
{
    UpdaterChannelFixture f("");
    f.server.routes["/appcast.xml"] =
        "<rss version=\"2.0\" xmlns:twk=\"https://brackwell.com/xmlns/tarnwick-appcast\"><channel>" +
        f.signedItem("6", "archive") + "</channel></rss>";
    // This answer comes when the check is accepted, so the check itself may or may not be finished
    // when the probe starts. The probe has to give true in both cases.
    auto background = f.call("checkForUpdatesInBackground");
    ASSERT_TRUE(waitFor([&] { return background->has_value(); }));
    auto probe = f.call("hasUpdateAvailable"); // joins the background check, or reuses its verified download
    ASSERT_TRUE(waitFor([&] { return probe->has_value(); }));
    EXPECT_EQ((*probe)->value(), QVariant(true));
    // A background check that found an update offers it in the update window.
    EXPECT_TRUE(f.delegate->updateArea().updatePrompt().canInstall());
}
