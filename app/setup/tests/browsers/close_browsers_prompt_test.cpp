#include "browsers/close_browsers_prompt.h"

#include "browsers/fake_browser_host.h"
#include "setup_scene.h"
#include "support/qml_harness.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QQuickView>

namespace twk::setup {
namespace {

using channels::ChannelMessenger;
using channels::ChannelReply;
using startup::PreferenceStore;
using test::browserEntry;
using test::FakeBrowserHost;
using test::terminateReport;
using twk::test::clickItem;
using twk::test::findNamed;
using twk::test::outcome;
using twk::test::QmlHarness;
using twk::test::waitUntil;

const QVariantList kChromeRunning {browserEntry("com.google.Chrome", "Google Chrome", 4100)};

// An active-session screen stand-in in a window, its host and its preferences.
class BrowserPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::showBrowserDebugLines();
        ASSERT_TRUE(test::showSetupScene(h, QStringLiteral("Item { }")));
        root = h.view->rootObject();
        screen = new QObject(root);
        host = std::make_unique<FakeBrowserHost>(ChannelMessenger::of(h.view->engine()));
    }

    BrowserPromptScope scope()
    {
        BrowserPromptScope s;
        s.screen = screen;
        s.dialogParent = root;
        s.messenger = ChannelMessenger::of(h.view->engine());
        const QString file = path();
        s.states = BrowserPromptStateRepository([this, file] {
            ++opens;
            return std::make_unique<PreferenceStore>(file);
        });
        s.seams = test::instantSeams(now);
        return s;
    }
    QString path() const { return h.dir.filePath(QStringLiteral("preferences.ini")); }
    std::optional<QString> stored(const QString &id) const
    {
        return PreferenceStore(path()).getString(BrowserPromptStateRepository::browserPromptStateKey(id));
    }
    QObject *dialog() { return test::waitForOpened(h, "closeBrowsersDialog"); }
    QQuickItem *item(QObject *dialog, const char *name) { return findNamed<QQuickItem>(dialog, name); }

    QmlHarness h;
    QQuickItem *root = nullptr;
    QObject *screen = nullptr;
    std::unique_ptr<FakeBrowserHost> host;
    int opens = 0;
    std::chrono::milliseconds now {0};
};

TEST_F(BrowserPromptTest, WithNoBrowserRunningNoDialogShowsAndThatIsRemembered)
{
    host->replying("listRunningBrowsers", QVariantList {});
    const auto done = outcome(promptCloseRunningBrowsers(scope(), QStringLiteral("f-1")));
    ASSERT_TRUE(done && done->ok());
    EXPECT_EQ(stored("f-1"), QStringLiteral("shown_no_browsers"));
    EXPECT_TRUE(PreferenceStore(path()).getString("browser_prompt_state.v1.ts.f-1").has_value());
    EXPECT_EQ(findNamed<QObject>(h.view->contentItem(), "closeBrowsersDialog"), nullptr);
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

TEST_F(BrowserPromptTest, AnyRememberedOutcomeKeepsThePromptAway)
{
    ASSERT_TRUE(scope().states.writePromptOutcome("f-1", BrowserPromptOutcome::refused));
    host->replying("listRunningBrowsers", kChromeRunning);
    const auto done = outcome(promptCloseRunningBrowsers(scope(), QStringLiteral("f-1")));
    ASSERT_TRUE(done && done->ok());
    EXPECT_EQ(host->count("listRunningBrowsers"), 0);
    EXPECT_EQ(stored("f-1"), QStringLiteral("refused"));
}

TEST_F(BrowserPromptTest, WithoutAnIdentifierTheDialogShowsButNothingIsReadOrStored)
{
    host->replying("listRunningBrowsers", kChromeRunning);
    std::optional<Result<Done>> done;
    promptCloseRunningBrowsers(scope(), std::nullopt).then(screen, [&](Result<Done> r) { done = r; });
    QObject *d = dialog();
    ASSERT_TRUE(d);
    EXPECT_TRUE(item(d, "closeBrowsersIntro")->isVisible());
    clickItem(*h.view, item(d, "dontCloseButton"));
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(PreferenceStore(path()).keys().isEmpty());
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

TEST_F(BrowserPromptTest, TheDialogsAnswerIsRemembered)
{
    struct Case {
        const char *name;
        QVariantMap terminate;
        QVariantList stillRunning;
        const char *word;
    };
    const QList<Case> cases {
        {"every browser quit", terminateReport({"com.google.Chrome"}, {}, {}), {}, "closed"},
        {"none was running any more", terminateReport({}, {}, {"com.google.Chrome"}), kChromeRunning, "refused"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString id = QStringLiteral("f-%1").arg(++n);
        host->replying("terminateBrowsers", c.terminate);
        int listed = 0;
        host->on("listRunningBrowsers", [&](const QVariant &, ChannelReply reply) {
            reply.success(++listed == 1 ? kChromeRunning : c.stillRunning);
        });
        std::optional<Result<Done>> done;
        promptCloseRunningBrowsers(scope(), id).then(screen, [&](Result<Done> r) { done = r; });
        QObject *d = dialog();
        ASSERT_TRUE(d) << c.name;
        clickItem(*h.view, item(d, "closeAllButton"));
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); })) << c.name;
        EXPECT_EQ(stored(id), QString::fromLatin1(c.word)) << c.name;
        ASSERT_TRUE(waitUntil([&] { return !findNamed<QObject>(h.view->contentItem(), "closeBrowsersDialog"); }));
    }
}

TEST_F(BrowserPromptTest, ABrowserThatDoesNotQuitIsShownAndTheDialogEndsRefused)
{
    host->replying("listRunningBrowsers", kChromeRunning);
    host->replying("terminateBrowsers", terminateReport({"com.google.Chrome"}, {}, {}));
    host->replying("activateApplication", true);
    std::optional<Result<Done>> done;
    promptCloseRunningBrowsers(scope(), QStringLiteral("f-1")).then(screen, [&](Result<Done> r) { done = r; });
    QObject *d = dialog();
    ASSERT_TRUE(d);
    auto *controller = d->property("controller").value<CloseBrowsersController *>();
    ASSERT_TRUE(controller);
    clickItem(*h.view, item(d, "closeAllButton"));
    ASSERT_TRUE(waitUntil([&] { return controller->anyRefused() && !controller->busy(); }));
    QQuickItem *notice = item(d, "browsersDidNotQuitNotice");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(waitUntil([&] { return notice->isVisible() && !item(d, "closeBrowsersIntro")->isVisible(); }));
    EXPECT_EQ(host->count("activateApplication"), 1);
    clickItem(*h.view, item(d, "dontCloseButton"));
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_EQ(stored("f-1"), QStringLiteral("refused"));
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

TEST_F(BrowserPromptTest, ADialogClosedWithoutAnAnswerCountsAsShownWithoutBrowsers)
{
    host->replying("listRunningBrowsers", kChromeRunning);
    std::optional<Result<Done>> done;
    promptCloseRunningBrowsers(scope(), QStringLiteral("f-1")).then(screen, [&](Result<Done> r) { done = r; });
    QObject *d = dialog();
    ASSERT_TRUE(d);
    QMetaObject::invokeMethod(d, "close"); // as Esc does
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_EQ(stored("f-1"), QStringLiteral("shown_no_browsers"));
}

} // namespace
} // namespace twk::setup
