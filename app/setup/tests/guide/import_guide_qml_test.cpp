#include "gecko/fake_daemon.h"
#include "setup_scene.h"
#include "support/qml_harness.h"
#include "support/test_support.h"
#include "video/fake_delayed_calls.h"
#include "video/transient_flag.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

namespace twk::setup {
namespace {

using test::showSetupScene;
using test::waitForOpened;
using twk::test::clickItem;
using twk::test::findItem;
using twk::test::findNamed;
using twk::test::QmlHarness;
using twk::test::waitUntil;

TEST(CopyChipQml, CopiesAboutSettingsAndShowsTheCheckUntilTwoSecondsAfterTheLastPress)
{
    QmlHarness h;
    ASSERT_TRUE(showSetupScene(h, "Item { CopyChip { x: 40; y: 40 } }"));
    QQuickItem *root = h.view->rootObject();
    QObject *chip = findNamed<QObject>(root, "copyChip");
    auto *copied = findNamed<TransientFlag>(root, "copyChipCopiedFlag");
    QQuickItem *button = findItem(root, "copyChipButton");
    ASSERT_TRUE(chip && copied && button);
    test::FakeDelayedCalls timers;
    copied->setDelayedCall(timers.call());
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

    EXPECT_EQ(button->property("icon").toString(), "copy");
    EXPECT_EQ(button->property("toolTip").toString(), "Copy to clipboard");
    clickItem(*h.view, button);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "about:settings");
    EXPECT_EQ(button->property("icon").toString(), "check");
    EXPECT_EQ(button->property("toolTip").toString(), "Copied");

    clickItem(*h.view, button); // again within the 2 s
    ASSERT_EQ(timers.pending(), 2);
    timers.fireOldest(); // the first press's 2 s
    EXPECT_TRUE(chip->property("copied").toBool());
    timers.fireOldest();
    EXPECT_FALSE(chip->property("copied").toBool());
    EXPECT_EQ(button->property("icon").toString(), "copy");
    EXPECT_EQ(button->property("toolTip").toString(), "Copy to clipboard");
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// A screenshot that is not there never fails: the thumbnail shows the
// placeholder, and the viewer it opens reads "Screenshot missing.".
TEST(ScreenshotQml, AMissingScreenshotShowsThePlaceholderAndTheViewerSaysSo)
{
    const struct {
        const char *asset;
        bool missing;
    } cases[] = {{"faq/firefox/firefox-manage-certificates.png", false}, {"faq/firefox/not-drawn-yet.png", true}};
    for (const auto &c : cases) {
        QmlHarness h;
        ASSERT_TRUE(showSetupScene(h,
            QStringLiteral("Item { ScreenshotThumbnail { objectName: \"thumb\"; width: 480;"
                           " asset: \"%1\"; caption: \"Step 1: open the certificate "
                           "manager\" } }")
                .arg(QLatin1String(c.asset))));
        QQuickItem *root = h.view->rootObject();
        QQuickItem *thumb = findItem(root, "thumb");
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->property("missing").toBool(), c.missing) << c.asset;
        EXPECT_EQ(findItem(thumb, "screenshotPlaceholder")->isVisible(), c.missing) << c.asset;
        EXPECT_EQ(findItem(thumb, "screenshotImage")->isVisible(), !c.missing) << c.asset;

        clickItem(*h.view, thumb);
        QObject *viewer = waitForOpened(h, "screenshotViewer");
        ASSERT_TRUE(viewer) << c.asset;
        QQuickItem *content = viewer->property("contentItem").value<QQuickItem *>();
        EXPECT_EQ(findItem(content, "screenshotMissingText")->isVisible(), c.missing) << c.asset;
        EXPECT_EQ(findItem(content, "screenshotMissingText")->property("text").toString(), "Screenshot missing.");
        EXPECT_EQ(findItem(content, "screenshotViewerCaption")->property("text").toString(),
            "Step 1: open the certificate manager");

        // A tap anywhere closes it.
        QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, QPoint(20, 700));
        EXPECT_TRUE(waitUntil([&] { return !findNamed<QObject>(h.view->contentItem(), "screenshotViewer"); }))
            << c.asset;
        EXPECT_TRUE(h.problems().isEmpty()) << c.asset << ": " << h.problems().join('\n').toStdString();
    }
}

// The guide over the dialog that opened it, as the Firefox warning opens it.
constexpr const char *kGuideOverOpener = R"(Item {
    DialogFrame {
        id: opener
        objectName: "opener"
        FirefoxImportGuideDialog { id: guide }
    }
    Timer { running: true; interval: 1; onTriggered: { opener.open(); guide.open() } }
})";

TEST(FirefoxImportGuideQml, EscapeClosesTheGuideAndLeavesItsOpener)
{
    QmlHarness h;
    ASSERT_TRUE(showSetupScene(h, kGuideOverOpener, true)) << h.problems().join(QLatin1Char('\n')).toStdString();
    QObject *guide = waitForOpened(h, "firefoxImportGuideDialog");
    ASSERT_TRUE(guide);
    QTest::keyClick(h.view.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !guide->property("visible").toBool(); }));
    EXPECT_TRUE(findNamed<QObject>(h.view->contentItem(), "opener")->property("opened").toBool());
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

TEST(FirefoxImportGuideQml, CancellingTheSaveOnPageTwoEndsBusyWithoutAnError)
{
    test::FakeDaemon daemon;
    daemon.answer = {QStringLiteral(R"({"Action":"GET_CERT","Success":true,"Message":"pem"})")};
    QmlHarness h([&](AppConfig &config) { config.daemonUrl = daemon.url(); });
    ASSERT_TRUE(showSetupScene(h, kGuideOverOpener, true)) << h.problems().join(QLatin1Char('\n')).toStdString();
    QObject *guide = waitForOpened(h, "firefoxImportGuideDialog");
    ASSERT_TRUE(guide);
    QQuickItem *content = guide->property("contentItem").value<QQuickItem *>();
    QMetaObject::invokeMethod(content, "goToPage", Q_ARG(QVariant, 1));

    QQuickItem *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = findItem(content, "importGuideSavePage");
        return page && content->property("currentIndex").toInt() == 1;
    }));
    QObject *saver = findNamed<QObject>(page, "importGuideCertificateSaver");
    QQuickItem *button = findItem(page, "importGuideSaveButton");
    ASSERT_TRUE(saver && button);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->isEnabled(); }));

    clickItem(*h.view, button);
    EXPECT_TRUE(saver->property("busy").toBool());
    EXPECT_FALSE(button->isEnabled()); // no second save while one runs
    // The certificate came; the user cancels the save dialog.
    QObject *saveDialog = findNamed<QObject>(saver, "certificateSaveDialog");
    ASSERT_TRUE(saveDialog);
    ASSERT_TRUE(waitUntil([&] { return saveDialog->property("visible").toBool(); }))
        << daemon.requests.join(',').toStdString() << " / " << saver->property("errorText").toString().toStdString()
        << " / " << h.problems().join('\n').toStdString();
    QMetaObject::invokeMethod(saveDialog, "reject");
    ASSERT_TRUE(waitUntil([&] { return !saver->property("busy").toBool(); }));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(findItem(page, "importGuideSaveError")->isVisible());
    EXPECT_TRUE(guide->property("opened").toBool());
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

} // namespace
} // namespace twk::setup
