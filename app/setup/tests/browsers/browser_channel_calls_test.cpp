#include "browsers/browser_channel_calls.h"

#include "browsers/fake_browser_host.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk::setup {
namespace {

using channels::ChannelMessenger;
using channels::ChannelReply;
using test::browserEntry;
using test::FakeBrowserHost;
using twk::test::LogCapture;
using twk::test::outcome;

using Answer = FakeBrowserHost::Answer;

Answer value(const QVariant &v)
{
    return [v](const QVariant &, ChannelReply r) { r.success(v); };
}
Answer channelError(const QString &message)
{
    return [message](const QVariant &, ChannelReply r) { r.error(QStringLiteral("BUSY"), message); };
}
const Answer kNotImplemented = [](const QVariant &, ChannelReply r) { r.notImplemented(); };

// Either no log line, or exactly one that starts with `line`.
void expectLog(const LogCapture &log, const QString &line, const char *name)
{
    if (line.isEmpty()) {
        EXPECT_TRUE(log.lines().isEmpty()) << name << ": " << log.lines().join('|').toStdString();
        return;
    }
    ASSERT_EQ(log.lines().size(), 1) << name;
    EXPECT_TRUE(log.lines()[0].startsWith(line)) << name << ": " << log.lines()[0].toStdString();
}

class BrowserChannelCallsTest : public ::testing::Test {
protected:
    void SetUp() override { test::showBrowserDebugLines(); }
    ChannelMessenger messenger;
    FakeBrowserHost host {&messenger};
    BrowserChannelCalls calls {&messenger};
    QObject context;
};

TEST_F(BrowserChannelCallsTest, ListingKeepsTheHostsOrderAndDropsEntriesWithoutABundleId)
{
    struct Case {
        const char *name;
        Answer answer;
        QList<RunningBrowser> expected;
        QString log;
    };
    const QVariantList entries {
        browserEntry("com.google.Chrome", "Google Chrome", 4100),
        QVariantMap {{"name", "Nameless"}, {"pid", 12}}, // no bundleId: dropped
        browserEntry("", "Empty", 13), // empty bundleId: dropped
        QVariantMap {{"bundleId", "org.mozilla.firefox"}}, // name and pid missing
        QVariantMap {{"bundleId", "com.brave.Browser"}, {"name", "Brave"}, {"pid", "77"}}, // pid not an integer
        browserEntry("com.google.Chrome", "Google Chrome", 4200), // a second instance
        QVariant(QStringLiteral("not a map")),
    };
    const QList<Case> cases {
        {"entries", value(entries),
            {{"com.google.Chrome", "Google Chrome", 4100}, {"org.mozilla.firefox", "", 0},
                {"com.brave.Browser", "Brave", 0}, {"com.google.Chrome", "Google Chrome", 4200}},
            {}},
        {"empty list", value(QVariantList {}), {}, {}},
        {"null reply", value(QVariant()), {}, {}},
        {"not a list", value(QVariantMap {{"bundleId", "x"}}), {}, "listRunningBrowsers unexpected error: "},
        {"channel error", channelError("Request active"), {}, "listRunningBrowsers failed: Request active"},
        {"error without message", channelError(QString()), {}, "listRunningBrowsers failed: null"},
        {"no handler", kNotImplemented, {}, "listRunningBrowsers unexpected error: "},
    };
    for (const Case &c : cases) {
        LogCapture log("twk.setup.browsers");
        host.on("listRunningBrowsers", c.answer);
        const auto listed = outcome(calls.listRunningBrowsersCall(&context));
        ASSERT_TRUE(listed && listed->ok()) << c.name;
        EXPECT_EQ(listed->value(), c.expected) << c.name;
        // Names are not part of equality, so check them apart.
        for (qsizetype i = 0; i < std::min(listed->value().size(), c.expected.size()); ++i)
            EXPECT_EQ(listed->value()[i].name, c.expected[i].name) << c.name;
        expectLog(log, c.log, c.name);
    }
    EXPECT_EQ(host.argumentsOf("listRunningBrowsers").first(), QVariant()); // no arguments
}

TEST_F(BrowserChannelCallsTest, ACheckedListingTellsAFailureFromNoBrowsers)
{
    host.on("listRunningBrowsers", value(QVariantList {}));
    auto listed = outcome(calls.listRunningBrowsersChecked(&context));
    ASSERT_TRUE(listed && listed->ok());
    EXPECT_TRUE(listed->value().has_value());
    host.on("listRunningBrowsers", channelError("down"));
    listed = outcome(calls.listRunningBrowsersChecked(&context));
    ASSERT_TRUE(listed && listed->ok());
    EXPECT_FALSE(listed->value().has_value());
}

TEST_F(BrowserChannelCallsTest, TerminateReadsTheThreeListsAndCountsEveryFailureAsRefused)
{
    const QStringList asked {"com.google.Chrome", "org.mozilla.firefox"};
    struct Case {
        const char *name;
        Answer answer;
        TerminateBrowsersResult expected;
        QString log;
    };
    const QList<Case> cases {
        {"report",
            value(QVariantMap {{"terminated", QVariantList {"com.google.Chrome"}},
                {"refused", QVariantList {"org.mozilla.firefox", 7}}, {"notRunning", QVariantList {}}}),
            {{"com.google.Chrome"}, {"org.mozilla.firefox"}, {}}, {}},
        {"lists that are not lists",
            value(QVariantMap {
                {"terminated", "com.google.Chrome"}, {"notRunning", QVariantList {"org.mozilla.firefox"}}}),
            {{}, {}, {"org.mozilla.firefox"}}, {}},
        {"null reply", value(QVariant()), {}, {}},
        {"not a map", value(QVariantList {}), {{}, asked, {}}, "terminateBrowsers unexpected error: "},
        {"channel error", channelError("gone"), {{}, asked, {}}, "terminateBrowsers failed: gone"},
        {"no handler", kNotImplemented, {{}, asked, {}}, "terminateBrowsers unexpected error: "},
    };
    for (const Case &c : cases) {
        LogCapture log("twk.setup.browsers");
        host.on("terminateBrowsers", c.answer);
        const auto result = outcome(calls.terminateBrowsersCall(asked, &context));
        ASSERT_TRUE(result && result->ok()) << c.name;
        EXPECT_EQ(result->value(), c.expected) << c.name;
        expectLog(log, c.log, c.name);
    }
    EXPECT_EQ(host.argumentsOf("terminateBrowsers").first(), QVariant(QVariantMap {{"bundleIds", asked}}));

    // Nothing to quit: no call at all.
    const int before = host.count("terminateBrowsers");
    const auto none = outcome(calls.terminateBrowsersCall({}, &context));
    ASSERT_TRUE(none && none->ok());
    EXPECT_EQ(none->value(), TerminateBrowsersResult {});
    EXPECT_EQ(host.count("terminateBrowsers"), before);
}

TEST_F(BrowserChannelCallsTest, ActivateAnswersTheHostsBoolAndFalseOnEverythingElse)
{
    struct Case {
        const char *name;
        Answer answer;
        bool expected;
        QString log;
    };
    const QList<Case> cases {
        {"true", value(true), true, {}},
        {"false", value(false), false, {}},
        {"null reply", value(QVariant()), false, {}},
        {"not a Bool", value(QStringLiteral("true")), false, "activateApplication unexpected error: "},
        {"channel error", channelError("nope"), false, "activateApplication failed: nope"},
        {"no handler", kNotImplemented, false, "activateApplication unexpected error: "},
    };
    for (const Case &c : cases) {
        LogCapture log("twk.setup.browsers");
        host.on("activateApplication", c.answer);
        const auto activated = outcome(calls.activateApplicationCall("com.google.Chrome", &context));
        ASSERT_TRUE(activated && activated->ok()) << c.name;
        EXPECT_EQ(activated->value(), c.expected) << c.name;
        expectLog(log, c.log, c.name);
    }
    EXPECT_EQ(
        host.argumentsOf("activateApplication").first(), QVariant(QVariantMap {{"bundleId", "com.google.Chrome"}}));

    const int before = host.count("activateApplication");
    const auto empty = outcome(calls.activateApplicationCall(QString(), &context));
    ASSERT_TRUE(empty && empty->ok());
    EXPECT_FALSE(empty->value());
    EXPECT_EQ(host.count("activateApplication"), before);
}

TEST(RunningBrowserTest, TwoEntriesAreEqualByBundleIdAndPidAlone)
{
    EXPECT_EQ((RunningBrowser {"com.google.Chrome", "Chrome", 1}), (RunningBrowser {"com.google.Chrome", "Other", 1}));
    EXPECT_NE((RunningBrowser {"com.google.Chrome", "Chrome", 1}), (RunningBrowser {"com.google.Chrome", "Chrome", 2}));
    EXPECT_NE((RunningBrowser {"com.google.Chrome", "Chrome", 1}), (RunningBrowser {"com.brave.Browser", "Chrome", 1}));
}

} // namespace
} // namespace twk::setup
