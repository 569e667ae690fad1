#include "setup_scene.h"
#include "support/qml_harness.h"
#include "support/test_support.h"
#include "video/fake_delayed_calls.h"
#include "video/transient_flag.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

namespace twk::setup {
namespace {

using namespace std::chrono_literals;
using test::showSetupScene;
using twk::test::clickItem;
using twk::test::findItem;
using twk::test::findNamed;
using twk::test::QmlHarness;
using twk::test::waitUntil;

bool shown(QQuickItem *root, const char *name)
{
    QQuickItem *item = findItem(root, name);
    return item && item->isVisible();
}

// Whatever the media back end makes of the clip, the tile shows its still
// and never an error; a clip that cannot play leaves the still with the play
// badge, and the tile does not open the player.
TEST(TutorialVideoTileQml, ShowsItsStillAndPlaysOrFallsBackWithoutAWarning)
{
    const struct {
        const char *asset;
        bool exists;
    } cases[] = {{"welcome/install-ca", true}, {"welcome/no-such-clip", false}};
    for (const auto &c : cases) {
        QmlHarness h;
        ASSERT_TRUE(showSetupScene(h,
            QStringLiteral("Item { TutorialVideoTile { objectName: \"tile\"; width: 400;"
                           " asset: \"%1\" } }")
                .arg(QLatin1String(c.asset))));
        QQuickItem *root = h.view->rootObject();
        QObject *video = findNamed<QObject>(root, "tutorialVideo");
        ASSERT_TRUE(video);
        ASSERT_TRUE(waitUntil([&] { return video->property("ready").toBool() || video->property("failed").toBool(); }))
            << c.asset;
        QQuickItem *still = findItem(root, "tutorialVideoStill");
        EXPECT_EQ(still->property("status").toInt(), c.exists ? 1 /* Image.Ready */ : 0 /* Image.Null */) << c.asset;

        const bool failed = video->property("failed").toBool();
        if (!c.exists) {
            EXPECT_TRUE(failed);
        }
        EXPECT_EQ(shown(root, "tutorialVideoPlayBadge"), failed) << c.asset;
        EXPECT_FALSE(shown(root, "tutorialVideoLoading")) << c.asset;
        if (failed) {
            clickItem(*h.view, findItem(root, "tile"));
            QCoreApplication::processEvents();
            EXPECT_FALSE(findNamed<QObject>(root, "tutorialVideoPlayerDialog")->property("visible").toBool());
        }
        EXPECT_TRUE(h.problems().isEmpty()) << c.asset << ": " << h.problems().join('\n').toStdString();
    }
}

TEST(TutorialVideoTileQml, ReadsThePlayPermissionOfItsPage)
{
    QmlHarness h;
    ASSERT_TRUE(showSetupScene(h,
        "Item { VideoPauseScope { objectName: \"scope\"; anchors.fill: parent;"
        " TutorialVideoTile { width: 320; asset: \"welcome/enable-proxy\" } } }"))
        << h.problems().join(QLatin1Char('\n')).toStdString();
    QQuickItem *root = h.view->rootObject();
    QObject *scope = findNamed<QObject>(root, "scope");
    QObject *video = findNamed<QObject>(root, "tutorialVideo");
    ASSERT_TRUE(scope && video);
    EXPECT_TRUE(video->property("playAllowed").toBool());
    scope->setProperty("active", false);
    EXPECT_FALSE(video->property("playAllowed").toBool());
    scope->setProperty("active", true);
    EXPECT_TRUE(video->property("playAllowed").toBool());
}

// The controls are up when the dialog opens; moving the pointer or using a
// control holds them for 2 s more, and only the last of those counts.
TEST(TutorialVideoPlayerDialogQml, ControlsHideTwoSecondsAfterTheLastShow)
{
    QmlHarness h;
    ASSERT_TRUE(showSetupScene(h, "Item { TutorialVideoPlayerDialog { objectName: \"player\" } }"));
    QQuickItem *root = h.view->rootObject();
    QObject *dialog = findNamed<QObject>(root, "player");
    auto *controls = findNamed<TransientFlag>(root, "playerControlsFlag");
    ASSERT_TRUE(dialog && controls);
    test::FakeDelayedCalls timers;
    controls->setDelayedCall(timers.call());

    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_TRUE(dialog->property("controlsVisible").toBool());
    ASSERT_EQ(timers.pending(), 1);
    EXPECT_EQ(timers.delayOfOldest(), 2000ms);

    QTest::mouseMove(h.view.get(), QPoint(300, 300));
    QTest::mouseMove(h.view.get(), QPoint(320, 310));
    ASSERT_TRUE(waitUntil([&] { return timers.pending() >= 2; }));
    while (timers.pending() > 1) {
        timers.fireOldest();
        EXPECT_TRUE(dialog->property("controlsVisible").toBool()) << "hidden before the last show's time";
    }
    timers.fireOldest();
    EXPECT_FALSE(dialog->property("controlsVisible").toBool());

    // Hidden, the controls take no clicks: the close button does not close.
    QQuickItem *close = findItem(dialog->property("contentItem").value<QQuickItem *>(), "playerCloseButton");
    ASSERT_TRUE(close);
    ASSERT_TRUE(waitUntil([&] { return !close->isVisible(); }));

    // The pointer moving again brings them back, and they work.
    QTest::mouseMove(h.view.get(), QPoint(640, 360));
    ASSERT_TRUE(waitUntil([&] { return dialog->property("controlsVisible").toBool() && close->isVisible(); }));
    clickItem(*h.view, close);
    EXPECT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

} // namespace
} // namespace twk::setup
