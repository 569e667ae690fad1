#include "browsers/close_browsers_controller.h"

#include "browsers/fake_browser_host.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk::setup {
namespace {

using namespace std::chrono_literals;
using channels::ChannelReply;
using test::browserEntry;
using test::FakeBrowserHost;
using test::terminateReport;
using twk::test::waitUntil;

const RunningBrowser kChrome {"com.google.Chrome", "Google Chrome", 4100};
const RunningBrowser kFirefox {"org.mozilla.firefox", "Firefox", 5200};
const RunningBrowser kBrave {"com.brave.Browser", "Brave", 6300};

QVariantList listing(const QList<RunningBrowser> &browsers)
{
    QVariantList out;
    for (const RunningBrowser &b : browsers)
        out << browserEntry(b.bundleId, b.name, int(b.pid));
    return out;
}

// A dialog's controller against a fake host, on a clock that each 500 ms wait
// moves forward at once.
class CloseBrowsersControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller.setMessenger(&messenger);
        controller.setSeams(test::instantSeams(now));
        QObject::connect(&controller, &CloseBrowsersController::answered, [this](bool v) { answers << v; });
        QObject::connect(&controller, &CloseBrowsersController::changed, [this] {
            // When each browser was picked to come to the front, on the fake clock.
            for (const QString &id : controller.state().activated) {
                if (history.isEmpty() || !history.last().activated.contains(id))
                    picked << std::make_pair(id, now);
            }
            history << controller.state();
            if (controller.waiting() && waitingRows.isEmpty())
                waitingRows = controller.rows();
        });
        host.on("activateApplication", [this](const QVariant &arguments, ChannelReply reply) {
            activations << std::make_pair(arguments.toMap().value("bundleId").toString(), now);
            reply.success(true);
        });
        // The host keeps listing what the test says is still running.
        host.on("listRunningBrowsers", [this](const QVariant &, ChannelReply reply) {
            if (listings.size() > 1)
                return reply.success(listings.takeFirst());
            reply.success(listings.value(0));
        });
    }
    void terminateAnswers(const QVariantMap &r) { host.replying("terminateBrowsers", r); }
    bool idle() const { return !controller.busy(); }
    // Whether a wait began; with these seams it may be over before the test looks.
    bool waited() const
    {
        return std::any_of(history.begin(), history.end(), [](const auto &st) { return st.waiting; });
    }
    QVariantMap row(int i) const { return controller.rows().value(i).toMap(); }

    channels::ChannelMessenger messenger;
    FakeBrowserHost host {&messenger};
    CloseBrowsersController controller;
    std::chrono::milliseconds now {100000};
    QList<QVariant> listings;
    QList<bool> answers;
    QList<CloseBrowsersController::State> history;
    QVariantList waitingRows; // the rows when the first wait began
    QList<std::pair<QString, std::chrono::milliseconds>> activations; // as the host received them
    QList<std::pair<QString, std::chrono::milliseconds>> picked;
};

TEST_F(CloseBrowsersControllerTest, BrowsersReportedNotRunningCloseTheDialogWithAnyClosed)
{
    controller.setBrowsers({kChrome, kFirefox});
    terminateAnswers(terminateReport({}, {}, {kChrome.bundleId, kFirefox.bundleId}));
    controller.closeAllBrowsers();
    EXPECT_TRUE(controller.closing());
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
    EXPECT_EQ(answers, QList<bool> {false});
    EXPECT_EQ(controller.browserCount(), 0);
    EXPECT_EQ(host.count("listRunningBrowsers"), 0);
}

TEST_F(CloseBrowsersControllerTest, AnEarlierQuitMakesTheNotRunningEndingAnswerTrue)
{
    controller.setBrowsers({kChrome, kFirefox});
    terminateAnswers(terminateReport({kChrome.bundleId}, {kFirefox.bundleId}, {}));
    listings = {listing({kFirefox})};
    controller.closeAllBrowsers();
    ASSERT_TRUE(waitUntil([&] { return idle() && controller.browserCount() == 1; }));
    EXPECT_TRUE(controller.state().anyClosed);
    EXPECT_TRUE(answers.isEmpty());
    // Refused before, and not asked again yet: still marked.
    EXPECT_EQ(controller.state().refused, QSet<QString> {kFirefox.bundleId});

    terminateAnswers(terminateReport({}, {}, {kFirefox.bundleId}));
    controller.closeAllBrowsers();
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
    EXPECT_EQ(answers, QList<bool> {true});
}

TEST_F(CloseBrowsersControllerTest, EveryBrowserQuittingDuringTheWaitAnswersTrue)
{
    controller.setBrowsers({kChrome, kFirefox, kBrave});
    terminateAnswers(terminateReport({kChrome.bundleId, kFirefox.bundleId}, {}, {kBrave.bundleId}));
    listings = {listing({kChrome, kFirefox}), listing({kFirefox}), QVariantList {}};
    controller.closeAllBrowsers();
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
    // Brave was not running: gone at once; the others awaited their quit.
    ASSERT_EQ(waitingRows.size(), 2);
    EXPECT_EQ(waitingRows[0].toMap().value("statusText"), QStringLiteral("Closing…"));
    EXPECT_EQ(answers, QList<bool> {true});
    EXPECT_TRUE(activations.isEmpty()); // all gone within the first seconds
}

TEST_F(CloseBrowsersControllerTest, ABrowserThatNeverQuitsIsRefusedAfterTheDeadline)
{
    controller.setBrowsers({kChrome, kFirefox});
    terminateAnswers(terminateReport({kChrome.bundleId}, {}, {}));
    listings = {listing({kChrome, kFirefox})};
    const std::chrono::milliseconds start = now;
    controller.closeChosenBrowsers();
    ASSERT_TRUE(waitUntil([&] { return waited() && idle(); }));
    ASSERT_EQ(waitingRows.size(), 2);
    EXPECT_EQ(waitingRows[0].toMap().value("statusText"), QStringLiteral("Closing…"));
    EXPECT_EQ(waitingRows[1].toMap().value("statusText"), QStringLiteral("PID 5200"));
    EXPECT_FALSE(waitingRows[1].toMap().value("refused").toBool());

    EXPECT_GT(now - start, CloseBrowsersController::kWaitLimit);
    EXPECT_LE(now - start, CloseBrowsersController::kWaitLimit + CloseBrowsersController::kPollInterval);
    EXPECT_TRUE(controller.anyRefused());
    EXPECT_EQ(controller.state().refused, QSet<QString> {kChrome.bundleId});
    EXPECT_TRUE(controller.state().pending.isEmpty());
    EXPECT_EQ(row(0).value("statusText"), QStringLiteral("Prompt open"));
    EXPECT_TRUE(row(0).value("refused").toBool());
    EXPECT_TRUE(answers.isEmpty()); // the dialog stays open
    EXPECT_TRUE(controller.closeAllEnabled());
}

TEST_F(CloseBrowsersControllerTest, FromThreeSecondsOnOneStillRunningBrowserPerRoundComesToTheFront)
{
    controller.setBrowsers({kChrome, kFirefox, kBrave});
    terminateAnswers(terminateReport({kChrome.bundleId, kFirefox.bundleId, kBrave.bundleId}, {}, {}));
    listings = {listing({kChrome, kFirefox, kBrave})};
    const std::chrono::milliseconds start = now;
    controller.closeAllBrowsers();
    ASSERT_TRUE(waitUntil([&] { return waited() && idle(); }));
    // In the order the host accepted the quit, each once, one per 500 ms round.
    using P = std::pair<QString, std::chrono::milliseconds>;
    EXPECT_EQ(picked,
        (QList<P> {{kChrome.bundleId, start + 3500ms}, {kFirefox.bundleId, start + 4000ms},
            {kBrave.bundleId, start + 4500ms}}));
    QStringList activatedIds;
    for (const P &a : std::as_const(activations))
        activatedIds << a.first;
    EXPECT_EQ(activatedIds, (QStringList {kChrome.bundleId, kFirefox.bundleId, kBrave.bundleId}));

    // A new request starts a new wait, in which each may come forward again.
    activations.clear();
    picked.clear();
    history.clear();
    controller.closeAllBrowsers();
    ASSERT_TRUE(waitUntil([&] { return waited() && idle(); }));
    EXPECT_EQ(activations.size(), 3);
}

TEST_F(CloseBrowsersControllerTest, AFailedListingDuringTheWaitIsNotTakenForQuitting)
{
    controller.setBrowsers({kChrome});
    terminateAnswers(terminateReport({kChrome.bundleId}, {}, {}));
    int listed = 0;
    host.on("listRunningBrowsers", [&](const QVariant &, ChannelReply reply) {
        if (++listed == 1)
            return reply.error("BUSY", "try later");
        reply.success(listing({kChrome}));
    });
    controller.closeAllBrowsers();
    ASSERT_TRUE(waitUntil([&] { return waited() && idle(); }));
    EXPECT_GT(listed, 1);
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(controller.state().refused, QSet<QString> {kChrome.bundleId});
}

TEST_F(CloseBrowsersControllerTest, SelectionAndRequestsAreIgnoredWhileClosingOrWaiting)
{
    controller.setBrowsers({kChrome, kFirefox});
    std::optional<ChannelReply> held;
    host.on("terminateBrowsers", [&](const QVariant &, ChannelReply reply) { held = reply; });
    controller.closeAllBrowsers();
    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }));

    ASSERT_TRUE(controller.closing());
    controller.toggleBrowserSelection(kChrome.bundleId, false);
    controller.closeChosenBrowsers();
    controller.dismissCloseBrowsersDialog(); // "Don't close" is off while the request runs
    EXPECT_EQ(controller.state().selected.size(), 2);
    EXPECT_FALSE(controller.dismissEnabled());
    EXPECT_FALSE(controller.closeAllEnabled());
    EXPECT_FALSE(controller.closeSelectedEnabled());

    // Waiting: the wait never ends by itself here (no timer fires).
    controller.setSeams({[this] { return now; }, [](auto, QObject *, std::function<void()>) {}});
    held->success(terminateReport({kChrome.bundleId, kFirefox.bundleId}, {}, {}));
    ASSERT_TRUE(waitUntil([&] { return controller.waiting(); }));
    controller.toggleBrowserSelection(kFirefox.bundleId, false);
    controller.closeAllBrowsers();
    EXPECT_EQ(controller.state().selected.size(), 2);
    EXPECT_EQ(host.count("terminateBrowsers"), 1);
    EXPECT_FALSE(controller.interactive());

    ASSERT_TRUE(controller.dismissEnabled());
    controller.dismissCloseBrowsersDialog();
    EXPECT_EQ(answers, QList<bool> {false});
    controller.dismissCloseBrowsersDialog();
    EXPECT_EQ(answers.size(), 1); // answered once
}

TEST_F(CloseBrowsersControllerTest, CloseSelectedAsksOnlyForTheChosenBrowsers)
{
    controller.setBrowsers({kChrome, kFirefox, kBrave});
    controller.toggleBrowserSelection(kFirefox.bundleId, false);
    terminateAnswers(terminateReport({}, {}, {kChrome.bundleId, kBrave.bundleId}));
    controller.closeChosenBrowsers();
    ASSERT_TRUE(waitUntil([&] { return idle() && controller.browserCount() == 1; }));
    EXPECT_EQ(host.argumentsOf("terminateBrowsers").value(0).toMap().value("bundleIds").toStringList(),
        (QStringList {kChrome.bundleId, kBrave.bundleId}));
    EXPECT_EQ(controller.rows().value(0).toMap().value("bundleId"), kFirefox.bundleId);
    EXPECT_TRUE(answers.isEmpty());
    // Nothing chosen: nothing asked.
    controller.closeChosenBrowsers();
    EXPECT_EQ(host.count("terminateBrowsers"), 1);
}

TEST_F(CloseBrowsersControllerTest, ButtonTextsFollowTheSelection)
{
    const RunningBrowser secondChrome {kChrome.bundleId, kChrome.name, 4101};
    struct Case {
        const char *name;
        QList<RunningBrowser> browsers;
        QStringList deselect;
        const char *selectedText;
        bool selectedEnabled;
        const char *allText;
        bool allEnabled;
    };
    const QList<Case> cases {
        {"all selected", {kChrome, kFirefox, kBrave}, {}, "Close selected (3)", true, "Close all", true},
        {"one left out", {kChrome, kFirefox, kBrave}, {kFirefox.bundleId}, "Close selected (2)", true, "Close all (3)",
            true},
        {"none selected", {kChrome, kFirefox}, {kChrome.bundleId, kFirefox.bundleId}, "Close selected", false,
            "Close all (2)", true},
        // Each instance has a row, ticked with its browser.
        {"two instances of one browser", {kChrome, secondChrome, kFirefox}, {}, "Close selected (3)", true, "Close all",
            true},
        {"two instances ticked, one left out", {kChrome, secondChrome, kFirefox}, {kFirefox.bundleId},
            "Close selected (2)", true, "Close all (3)", true},
        {"no browsers", {}, {}, "Close selected", false, "Close all (0)", false},
    };
    for (const Case &c : cases) {
        CloseBrowsersController fresh;
        fresh.setBrowsers(c.browsers);
        for (const QString &id : c.deselect)
            fresh.toggleBrowserSelection(id, false);
        EXPECT_EQ(fresh.closeSelectedText(), c.selectedText) << c.name;
        EXPECT_EQ(fresh.closeSelectedEnabled(), c.selectedEnabled) << c.name;
        EXPECT_EQ(fresh.closeAllText(), c.allText) << c.name;
        EXPECT_EQ(fresh.closeAllEnabled(), c.allEnabled) << c.name;
        EXPECT_TRUE(fresh.dismissEnabled()) << c.name;
    }
}

} // namespace
} // namespace twk::setup
