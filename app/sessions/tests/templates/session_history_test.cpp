/*
 * Checks how the session history loads, appends, fails and changes, by driving the notifier from a
 * signed-in container against a fake HTTP server. Reading the notifier starts the fetch of page
 * zero, so a test has to queue special replies before the first read and then wait for the loading
 * flag to drop. The handler takes queued replies first and builds a page named after the requested
 * number once the queue is empty. Results are read back from the notifier's state, and the request
 * paths show which pages were asked for.
 */
#include "templates/session_history.h"

#include "support/log_capture.h"
#include "support/signed_in_container.h"
#include "templates/template_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using namespace test;
using Request = FakeHttpServer::Request;
using Response = FakeHttpServer::Response;

// copyWith carries over items, hasMore and page when they are not named, but error falls back to
// empty unless it is given. That is how a loading or changed copy drops an old failure: failed
// holds "boom", and failed.copyWith() with no arguments already has none.
TEST(SessionHistoryStateTest, ACopyKeepsWhatItDoesNotNameButTheError)
{
    const SessionHistoryState initial;
    EXPECT_TRUE(initial.items.isEmpty());
    EXPECT_FALSE(initial.isLoading);
    EXPECT_TRUE(initial.hasMore);
    EXPECT_EQ(initial.page, 0);
    EXPECT_FALSE(initial.error.has_value());

    const SessionTemplate t {"a", "b", std::nullopt, FocusDuration::unlimited()};
    const SessionHistoryState failed =
        initial.copyWith({.items = QList<SessionTemplate> {t}, .hasMore = false, .page = 3, .error = "boom"});
    EXPECT_EQ(failed.items.size(), 1);
    EXPECT_FALSE(failed.hasMore);
    EXPECT_EQ(failed.page, 3);
    EXPECT_EQ(failed.error, QStringLiteral("boom"));

    const SessionHistoryState loading = failed.copyWith({.isLoading = true});
    EXPECT_TRUE(loading.isLoading);
    EXPECT_EQ(loading.items, failed.items);
    EXPECT_FALSE(loading.hasMore);
    EXPECT_EQ(loading.page, 3);
    EXPECT_FALSE(loading.error.has_value());
    EXPECT_FALSE(failed.copyWith().error.has_value());
}

// Gives each test its own server, signed-in container and reply queue. The server is declared
// before the container that is built on it, so it is destroyed after it.
class SessionHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        container = std::make_unique<twk::test::SignedInContainer>(server);
        ASSERT_TRUE(container->signedIn());
        retries.install((*container)->read<TemplateApi>());
        container->setHandler([this](const Request &r) {
            // Takes the number between page= and the next &: a path ending in ?page=1&size=20
            // gives 1, and the items are then named p1-0, p1-1 and so on.
            const QByteArray page = r.path.mid(r.path.indexOf("page=") + 5).split('&').value(0);
            if (!replies.isEmpty())
                return replies.takeFirst();
            return FakeHttpServer::json(200, pageJson(pageSize, "p" + QString::fromLatin1(page) + "-"));
        });
    }
    SessionHistoryNotifier *history() { return (*container)->read<SessionHistoryNotifier>(); }
    void waitIdle(SessionHistoryNotifier *h)
    {
        ASSERT_TRUE(waitUntil([h] { return !h->state().isLoading; }));
    }
    QList<QByteArray> paths() const
    {
        QList<QByteArray> out;
        for (const auto &r : container->requests())
            out << r.path;
        return out;
    }

    FakeHttpServer server;
    std::unique_ptr<twk::test::SignedInContainer> container;
    InstantRetries retries;
    // Matches the size=20 in the request path, so an unchanged default is a full page and leaves
    // more to load.
    int pageSize = 20;
    QList<Response> replies; // answered first, in order
};

TEST_F(SessionHistoryTest, ReadingItStartsWithPageZero)
{
    SessionHistoryNotifier *h = history();
    EXPECT_EQ(history(), h);
    EXPECT_EQ(h->parent(), &**container);
    EXPECT_TRUE(h->state().isLoading);
    EXPECT_TRUE(h->isLoading());
    waitIdle(h);
    EXPECT_EQ(h->state().items.size(), 20);
    EXPECT_EQ(h->state().items.first().templateId, QStringLiteral("p0-0"));
    EXPECT_TRUE(h->state().hasMore);
    // page is the number to ask for next, not the last one loaded: page 0 has arrived, so it is 1.
    EXPECT_EQ(h->state().page, 1);
    EXPECT_FALSE(h->state().error.has_value());
    ASSERT_EQ(container->requests().size(), 1);
    EXPECT_EQ(container->requests()[0].path, QByteArray("/focus-session-templates?page=0&size=20"));
    EXPECT_EQ(container->requests()[0].header("twktoken"), QByteArray("session-token"));
    EXPECT_EQ(container->requests()[0].header("Content-Type"), QByteArray("application/json"));

    // QML sees the same.
    EXPECT_EQ(h->property("count").toInt(), 20);
    EXPECT_EQ(h->property("items").toList().value(0).toMap().value("templateId").toString(), QStringLiteral("p0-0"));
    EXPECT_EQ(h->property("page").toInt(), 1);
}

TEST_F(SessionHistoryTest, PagesAppendAndTwoCallsInARowMakeOneRequest)
{
    SessionHistoryNotifier *h = history();
    waitIdle(h);
    h->fetchNextPage();
    auto second = h->fetchNextPage(); // ignored: a page is in flight
    // The ignored call still completes, so code that waits on its result does not hang.
    EXPECT_TRUE(outcome(second).has_value());
    waitIdle(h);
    EXPECT_EQ(paths(),
        (QList<QByteArray> {"/focus-session-templates?page=0&size=20", "/focus-session-templates?page=1&size=20"}));
    EXPECT_EQ(h->state().items.size(), 40);
    EXPECT_EQ(h->state().items[20].templateId, QStringLiteral("p1-0"));
    EXPECT_EQ(h->state().page, 2);
}

TEST_F(SessionHistoryTest, OnlyAFullPageLeavesMoreToLoad)
{
    // One below and one above the requested 20: more is expected after an exact match alone, and a
    // comparison with >= would fail on 21.
    for (int size : {19, 21}) {
        SCOPED_TRACE(size);
        pageSize = size;
        (*container)->invalidate<SessionHistoryNotifier>();
        SessionHistoryNotifier *h = history();
        waitIdle(h);
        EXPECT_EQ(h->state().items.size(), size);
        EXPECT_FALSE(h->state().hasMore);
        EXPECT_EQ(h->state().page, 1);
        const qsizetype before = container->requests().size();
        ASSERT_TRUE(outcome(h->fetchNextPage()).has_value());
        EXPECT_EQ(container->requests().size(), before); // nothing more is asked for
    }
}

TEST_F(SessionHistoryTest, AFailedPageKeepsThePageAndTheNextSuccessClearsTheError)
{
    replies << FakeHttpServer::json(500, "oops");
    SessionHistoryNotifier *h = history();
    waitIdle(h);
    EXPECT_EQ(h->state().error, QStringLiteral("Exception: Failed to load page: 500 - oops"));
    EXPECT_EQ(h->errorText(), QStringLiteral("Exception: Failed to load page: 500 - oops"));
    EXPECT_TRUE(h->hasError());
    // A failure leaves the page number alone, so the next fetch asks for page 0 again.
    EXPECT_EQ(h->state().page, 0);
    EXPECT_TRUE(h->state().hasMore);
    EXPECT_TRUE(h->state().items.isEmpty());

    // A template that breaks the rules fails its whole page the same way.
    replies << FakeHttpServer::json(200, "[" + templateJson("ok") + R"(,{"templateId":"x","originalUserIntent":"y"}])");
    ASSERT_TRUE(outcome(h->fetchNextPage()).has_value());
    EXPECT_EQ(h->state().error, QStringLiteral("Exception: No supported duration field found"));
    EXPECT_TRUE(h->state().items.isEmpty());

    // A reply of the wrong shape reads as one plain sentence; the log says what was wrong.
    {
        twk::test::LogCapture log("twk.sessions.templates");
        replies << FakeHttpServer::json(200, R"([{"templateId":7,"originalUserIntent":"y","infinite":true}])");
        ASSERT_TRUE(outcome(h->fetchNextPage()).has_value());
        EXPECT_EQ(h->errorText(),
            QStringLiteral("Your session history could not be read. Try again, or sign out and back in."));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].contains(R"("templateId": expected a text, got a whole number 7)"))
            << log.lines()[0].toStdString();
    }

    // The queue is empty by now, so the handler answers with a full page, and the same page 0 that
    // failed three times finally loads.
    h->fetchNextPage();
    EXPECT_TRUE(h->state().isLoading);
    EXPECT_FALSE(h->state().error.has_value()); // a loading copy clears it
    waitIdle(h);
    EXPECT_FALSE(h->state().error.has_value());
    EXPECT_EQ(h->state().page, 1);
    EXPECT_EQ(paths().last(), QByteArray("/focus-session-templates?page=0&size=20"));
}

TEST_F(SessionHistoryTest, ADurationChangeClearsTheErrorAndIsPublishedAgainThreeSecondsLater)
{
    SessionHistoryNotifier *h = history();
    waitIdle(h);
    replies << FakeHttpServer::json(500, "down");
    ASSERT_TRUE(outcome(h->fetchNextPage()).has_value());
    ASSERT_TRUE(h->state().error.has_value());

    QSignalSpy published(h, &SessionHistoryNotifier::stateChanged);
    h->applyTemplateDuration("p0-3", FocusDuration::unlimited());
    EXPECT_EQ(published.size(), 1);
    EXPECT_FALSE(h->state().error.has_value());
    EXPECT_TRUE(h->state().items[3].duration.isUnlimited());
    EXPECT_EQ(h->state().items[2].duration, FocusDuration::ofMinutes(25));
    EXPECT_EQ(h->state().items.size(), 20);
    EXPECT_EQ(h->state().page, 1);

    // Another failure in between is cleared by the later publication too.
    replies << FakeHttpServer::json(500, "down again");
    ASSERT_TRUE(outcome(h->fetchNextPage()).has_value());
    ASSERT_TRUE(h->state().error.has_value());
    // The failed fetch publishes too, so the count is taken after it; one more publication then
    // has to be the delayed repeat.
    const qsizetype before = published.size();
    // With a repeat due three seconds after the change, the first two seconds stay silent and the
    // next wait of up to two seconds covers the rest.
    EXPECT_FALSE(published.wait(2000));
    EXPECT_TRUE(waitUntil([&] { return published.size() > before; }, 2000));
    EXPECT_FALSE(h->state().error.has_value());
    EXPECT_TRUE(h->state().items[3].duration.isUnlimited());
}

TEST_F(SessionHistoryTest, RemovingATemplateDropsEveryItemWithItsId)
{
    replies << FakeHttpServer::json(
        200, "[" + templateJson("a") + "," + templateJson("b") + "," + templateJson("a") + "]");
    SessionHistoryNotifier *h = history();
    waitIdle(h);
    ASSERT_EQ(h->state().items.size(), 3);
    // The id occurs at positions 0 and 2; both go in one call and b is left. hasMore was already
    // false, since 3 items are no full page.
    h->removeTemplate("a");
    ASSERT_EQ(h->state().items.size(), 1);
    EXPECT_EQ(h->state().items[0].templateId, QStringLiteral("b"));
    EXPECT_FALSE(h->state().hasMore);
}

TEST_F(SessionHistoryTest, APageForADiscardedHolderChangesNothing)
{
    Response slow = FakeHttpServer::json(200, pageJson(20, "old-"));
    slow.delayMs = 300;
    replies << slow;
    // A QPointer turns null when its object is destroyed, which lets the end of the test check the
    // deletion without touching freed memory.
    QPointer<SessionHistoryNotifier> old = history();
    auto finished = old->fetchNextPage(); // in flight already: ignored, completes at once
    (*container)->invalidate<SessionHistoryNotifier>();
    EXPECT_TRUE(outcome(finished).has_value());

    SessionHistoryNotifier *fresh = history();
    EXPECT_NE(fresh, old.data());
    EXPECT_TRUE(fresh->state().isLoading);
    waitIdle(fresh);
    // The old reply arrives after the new one; neither holder takes it.
    waitUntil([] { return false; }, 500);
    // The 500 ms wait outlasts the 300 ms delay, so an old reply that was still taken would show
    // up here as old-0.
    EXPECT_EQ(fresh->state().items.first().templateId, QStringLiteral("p0-0"));
    EXPECT_EQ(fresh->state().items.size(), 20);
    EXPECT_EQ(fresh->state().page, 1);
    // Qt holds back objects given to deleteLater until their events are handled; sending those
    // events here makes the deletion happen before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(paths(),
        (QList<QByteArray> {"/focus-session-templates?page=0&size=20", "/focus-session-templates?page=0&size=20"}));
}

TEST_F(SessionHistoryTest, TheFirstFetchCompletesForAHolderDiscardedBeforeItsReply)
{
    Response slow = FakeHttpServer::json(200, pageJson(20));
    slow.delayMs = 200;
    replies << slow << slow;
    SessionHistoryNotifier *h = history();
    waitIdle(h);
    h->removeTemplate("t0");
    auto pending = h->fetchNextPage();
    (*container)->invalidate<SessionHistoryNotifier>();
    // The future has to complete even though its notifier is gone from the container, or whoever
    // waits on it would wait for ever.
    EXPECT_TRUE(outcome(pending).has_value());
}

} // namespace
} // namespace twk::sessions
