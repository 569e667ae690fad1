#include "home/edit_duration_controller.h"
#include "home/home_controller.h"
#include "home/session_history_list.h"

#include "root/app_navigator.h"
#include "sessions_routes.h"
#include "settings/user_settings_notifier.h"
#include "start/active_session_arguments.h"
#include "support/fake_daemon.h"
#include "support/signed_in_container.h"
#include "templates/template_test_support.h"
#include "update/update_gate_controller.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>

namespace twk::sessions {
namespace {

using namespace test;
using Request = FakeHttpServer::Request;
using Response = FakeHttpServer::Response;

// The home page's logic on a signed-in container against a fake backend that
// holds `total` templates ("t0", "t1", ...), 20 to a page.
class HomePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        container = std::make_unique<twk::test::SignedInContainer>(server, "session-token", daemon.url());
        ASSERT_TRUE(container->signedIn());
        retries.install((*container)->read<TemplateApi>());
        container->setHandler([this](const Request &r) { return answer(r); });
        gate = new update::UpdateGateController(&pageItem);
        home.setContainer(&**container);
        home.setServices({(*container)->auth(), &navigator});
        home.setUpdateGate(gate);
        home.setSetupGateRunner([] { return Task<bool>::ready(true); });
        home.setStartupChecks([this](HomeController &page) { checksRanFor = &page; });
        navigator.pushNamed(SessionsRoutes::kHome);
        QObject::connect(&home, &HomeController::snackBarRequested, [this](const QString &t) { snackBars << t; });
        QObject::connect(&home, &HomeController::toastRequested, [this](const QString &t) { toasts << t; });
    }

    Response answer(const Request &r)
    {
        if (r.method == "GET") {
            if (!pageReplies.isEmpty())
                return pageReplies.takeFirst();
            const int page = r.path.mid(r.path.indexOf("page=") + 5).split('&').value(0).toInt();
            QByteArray body = "[";
            for (int i = page * 20; i < std::min(total, page * 20 + 20); ++i)
                body += (i > page * 20 ? "," : "") + templateJson("t" + QString::number(i), std::nullopt, 90);
            return FakeHttpServer::json(200, body + "]");
        }
        if (r.method == "DELETE")
            return deleteReply;
        return patchReply;
    }

    // Shows the page and waits for its first page of templates.
    void open()
    {
        home.start();
        list.setHome(&home);
        ASSERT_TRUE(waitUntil([this] { return home.history() && !home.history()->state().isLoading; }));
    }
    QStringList rows() const
    {
        QStringList out;
        for (const HistoryRow &r : list.rows())
            out << r.sessionTemplate.templateId + (r.deleting ? "*" : "");
        return out;
    }
    QVariant role(int row, SessionHistoryList::Role r) const { return list.data(list.index(row), r); }
    QList<QByteArray> requested(const QByteArray &method) const
    {
        QList<QByteArray> out;
        for (const auto &r : container->requests())
            if (r.method == method)
                out << r.path;
        return out;
    }

    FakeHttpServer server;
    twk::test::FakeDaemon daemon;
    std::unique_ptr<twk::test::SignedInContainer> container;
    InstantRetries retries;
    root::AppNavigator navigator;
    QQuickItem pageItem;
    update::UpdateGateController *gate = nullptr;
    HomeController home;
    SessionHistoryList list;
    int total = 25;
    QList<Response> pageReplies;
    Response deleteReply = FakeHttpServer::json(200, "{}");
    Response patchReply = FakeHttpServer::json(200, "{}");
    QStringList snackBars, toasts;
    HomeController *checksRanFor = nullptr;
};

TEST_F(HomePageTest, OpensWithASpinnerThenTheEmptyPageOrTheCards)
{
    struct Case {
        const char *name;
        Response reply;
        HomeController::Body body;
        int rows;
    };
    const Case cases[] = {
        {"no templates", FakeHttpServer::json(200, "[]"), HomeController::Body::Empty, 0},
        {"three", FakeHttpServer::json(200, pageJson(3)), HomeController::Body::Items, 3},
        // The error of a failed first page is not shown there.
        {"a failed first page", FakeHttpServer::json(500, "down"), HomeController::Body::Empty, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        (*container)->invalidate<SessionHistoryNotifier>();
        QCoreApplication::processEvents();
        pageReplies = {c.reply};
        HomeController page;
        page.setContainer(&**container);
        page.setServices({(*container)->auth(), &navigator});
        page.start();
        EXPECT_EQ(page.body(), HomeController::Body::Loading);
        ASSERT_TRUE(waitUntil([&] { return page.body() != HomeController::Body::Loading; }));
        EXPECT_EQ(page.body(), c.body);
        SessionHistoryList rowsOf;
        rowsOf.setHome(&page);
        EXPECT_EQ(rowsOf.count(), c.rows);
    }
}

TEST_F(HomePageTest, SetUpReloadsTheSettingsAndRunsTheStartupChecksAfterwards)
{
    home.setRouteArguments({{"pendingRateSessionId", "s-42"}});
    open();
    EXPECT_EQ(home.pendingRateSessionId(), QStringLiteral("s-42"));
    ASSERT_TRUE(waitUntil([this] { return checksRanFor == &home; }));
    auto *settings = (*container)->peek<UserSettingsNotifier>();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(waitUntil([settings] { return settings->hasValue(); }));
}

TEST_F(HomePageTest, ScrollingNearTheEndLoadsTheNextPageOnce)
{
    open();
    ASSERT_EQ(list.count(), 20);
    EXPECT_EQ(list.footer(), SessionHistoryList::Footer::Nothing);
    // Short of the last 200 px, and a list that cannot scroll, ask for nothing.
    list.scrolled(500, 1000);
    list.scrolled(0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(requested("GET").size(), 1);

    list.scrolled(850, 1000);
    list.scrolled(900, 1000); // while that page loads: nothing more
    EXPECT_EQ(list.footer(), SessionHistoryList::Footer::Loading);
    ASSERT_TRUE(waitUntil([this] { return list.count() == 25; }));
    EXPECT_EQ(requested("GET").last(), QByteArray("/focus-session-templates?page=1&size=20"));
    EXPECT_EQ(requested("GET").size(), 2);
    EXPECT_EQ(list.footer(), SessionHistoryList::Footer::End);
}

TEST_F(HomePageTest, AFailedPageShowsItsErrorAndScrollingAsksForTheSamePageAgain)
{
    open();
    pageReplies = {FakeHttpServer::json(500, "try later")};
    list.scrolled(1000, 1000);
    ASSERT_TRUE(waitUntil([this] { return list.footer() == SessionHistoryList::Footer::Error; }));
    EXPECT_EQ(list.errorText(), QStringLiteral("Exception: Failed to load page: 500 - try later"));
    EXPECT_EQ(list.count(), 20);
    list.scrolled(1000, 1000);
    ASSERT_TRUE(waitUntil([this] { return list.count() == 25; }));
    const auto pages = requested("GET");
    EXPECT_EQ(pages.mid(1),
        (QList<QByteArray> {"/focus-session-templates?page=1&size=20", "/focus-session-templates?page=1&size=20"}));
}

// The row of a deleted template stays where it was, flagged, until its card
// reports the end of its removal, even when the next page comes meanwhile.
TEST_F(HomePageTest, ADeletedRowKeepsItsPlaceUntilItsRemovalEnds)
{
    open();
    deleteReply.delayMs = 200;
    bool menuOpened = false;
    QObject::connect(&list, &SessionHistoryList::deleteRequested, [&] { menuOpened = true; });
    QObject::connect(&list, &SessionHistoryList::editDurationRequested, [&] { menuOpened = true; });

    list.deleteTemplate("t3");
    EXPECT_TRUE(role(3, SessionHistoryList::BusyRole).toBool());
    EXPECT_FALSE(role(3, SessionHistoryList::DeletingRole).toBool());
    // Its menu does nothing while the request is in flight.
    list.menuSelected("t3", "delete");
    list.menuSelected("t3", "edit_duration");
    EXPECT_FALSE(menuOpened);

    ASSERT_TRUE(waitUntil([this] { return rows().value(3) == "t3*"; }));
    EXPECT_EQ(requested("DELETE"), QList<QByteArray> {"/focus-session-templates/t3"});
    EXPECT_TRUE(role(3, SessionHistoryList::BusyRole).toBool());
    EXPECT_EQ(home.history()->state().items.size(), 19);
    list.menuSelected("t3", "delete");
    EXPECT_FALSE(menuOpened);

    list.scrolled(1000, 1000);
    ASSERT_TRUE(waitUntil([this] { return list.count() == 25; }));
    EXPECT_EQ(rows().value(3), QStringLiteral("t3*"));
    EXPECT_EQ(rows().value(4), QStringLiteral("t4"));

    list.removalDone("t3");
    EXPECT_EQ(list.count(), 24);
    EXPECT_FALSE(rows().contains("t3*"));
    list.menuSelected("t4", "delete");
    EXPECT_TRUE(menuOpened);
}

TEST_F(HomePageTest, AFailedDeleteLeavesTheCardAsItWasAndTellsTheUser)
{
    struct Case {
        Response reply;
        const char *prefix;
    };
    Response dropped;
    dropped.dropConnection = true;
    const Case cases[] = {
        {FakeHttpServer::json(500, "nope"), "Delete failed: Exception: Failed to delete template: 500 - nope"},
        {FakeHttpServer::json(204, ""), "Delete failed: Exception: Failed to delete template: 204 - "},
        {dropped, "Delete failed: "},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        snackBars.clear();
        deleteReply = c.reply;
        list.deleteTemplate("t1");
        ASSERT_TRUE(waitUntil([this] { return !snackBars.isEmpty(); }));
        EXPECT_TRUE(snackBars.first().startsWith(c.prefix)) << snackBars.first().toStdString();
        EXPECT_EQ(rows().value(1), QStringLiteral("t1"));
        EXPECT_FALSE(role(1, SessionHistoryList::BusyRole).toBool());
        EXPECT_EQ(home.history()->state().items.size(), 20);
    }
}

TEST_F(HomePageTest, DeletingTheLastTemplateShowsTheEmptyPageAtOnce)
{
    total = 1;
    open();
    ASSERT_EQ(home.body(), HomeController::Body::Items);
    list.deleteTemplate("t0");
    ASSERT_TRUE(waitUntil([this] { return home.body() == HomeController::Body::Empty; }));
}

TEST_F(HomePageTest, AListThatIsGoneChangesNothingWhenItsDeleteAnswers)
{
    open();
    deleteReply.delayMs = 100;
    bool answered = false;
    QObject::connect((*container)->network(), &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
        answered = answered || reply->url().path() == QLatin1String("/focus-session-templates/t2");
    });
    auto gone = std::make_unique<SessionHistoryList>();
    gone->setHome(&home);
    gone->deleteTemplate("t2");
    gone.reset();
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // The answer's continuation is queued after the reply.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(home.history()->state().items.size(), 20);
    EXPECT_TRUE(snackBars.isEmpty());
}

TEST_F(HomePageTest, TheEditDialogStartsAtTheTemplatesLengthAndSavesAValidOne)
{
    pageReplies = {FakeHttpServer::json(200,
        "[" + templateJson("limited", std::nullopt, 90) +
            R"(,{"templateId":"open","originalUserIntent":"Free",)"
            R"("duration":{"durationInMinutes":null,"infinite":true}}])")};
    open();
    EditDurationController unlimited;
    ASSERT_TRUE(unlimited.open(&list, "open"));
    EXPECT_EQ(unlimited.title(), QStringLiteral("Free"));
    EXPECT_EQ(unlimited.initialHours(), 0);
    EXPECT_EQ(unlimited.initialMinutes(), 0);
    EXPECT_TRUE(unlimited.initialUnlimited());

    EditDurationController edit;
    edit.setProperty("highlightFill", QColor("#112233"));
    ASSERT_TRUE(edit.open(&list, "limited"));
    EXPECT_EQ(edit.initialHours(), 1);
    EXPECT_EQ(edit.initialMinutes(), 30);
    EXPECT_FALSE(edit.initialUnlimited());
    struct Case {
        qint64 minutes;
        bool unlimited;
        bool valid;
    };
    for (const Case c : {Case {0, false, false}, Case {0, true, true}, Case {-5, false, false}, Case {1, false, true},
             Case {45, false, true}}) {
        edit.select(c.minutes, c.unlimited);
        EXPECT_EQ(edit.valid(), c.valid) << c.minutes << c.unlimited;
        EXPECT_EQ(edit.showsWarning(), !c.valid) << c.minutes << c.unlimited;
    }
    bool closed = false;
    QObject::connect(&edit, &EditDurationController::saved, [&] { closed = true; });
    edit.save();
    EXPECT_TRUE(edit.saving());
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_EQ(container->requests().last().method, QByteArray("PATCH"));
    EXPECT_EQ(container->requests().last().path, QByteArray("/focus-session-templates/limited"));
    EXPECT_EQ(container->requests().last().body, QByteArray(R"({"durationInMinutes":45,"infinite":false})"));
    EXPECT_EQ(role(0, SessionHistoryList::DurationTextRole).toString(), QStringLiteral("45 min"));
    EXPECT_TRUE(role(0, SessionHistoryList::HasHighlightRole).toBool());
    EXPECT_EQ(role(0, SessionHistoryList::HighlightFillRole).value<QColor>(), QColor("#112233"));
    EXPECT_EQ(toasts, QStringList {"Duration updated successfully!"});
    list.highlightDone("limited");
    EXPECT_FALSE(role(0, SessionHistoryList::HasHighlightRole).toBool());
}

TEST_F(HomePageTest, AFailedSaveKeepsTheDialogOpenAndTellsTheUser)
{
    open();
    patchReply = FakeHttpServer::json(500, "bad");
    EditDurationController edit;
    ASSERT_TRUE(edit.open(&list, "t0"));
    edit.select(30, false);
    edit.save();
    ASSERT_TRUE(waitUntil([&] { return !edit.saving(); }));
    EXPECT_EQ(
        snackBars, QStringList {"Edit Duration failed: Exception: Failed to update template duration: 500 - bad"});
    EXPECT_EQ(role(0, SessionHistoryList::DurationTextRole).toString(), QStringLiteral("1h 30min"));
    EXPECT_EQ(edit.selection(), FocusDuration::ofMinutes(30));

    // Signed out: nothing is sent.
    snackBars.clear();
    bool loggedOut = false;
    (*container)->auth()->logout([&] { loggedOut = true; });
    ASSERT_TRUE(waitUntil([&] { return loggedOut; }));
    const qsizetype sent = container->requests().size();
    edit.save();
    ASSERT_TRUE(waitUntil([&] { return !snackBars.isEmpty(); }));
    EXPECT_EQ(snackBars, QStringList {"Edit Duration failed: Exception: User is not authenticated."});
    EXPECT_EQ(container->requests().size(), sent);
}

TEST_F(HomePageTest, ClosingTheEditDialogWhileItSavesStillUpdatesTheCardButNothingFlashes)
{
    open();
    patchReply.delayMs = 100;
    auto edit = std::make_unique<EditDurationController>();
    ASSERT_TRUE(edit->open(&list, "t2"));
    edit->select(15, false);
    edit->save();
    edit.reset();
    ASSERT_TRUE(waitUntil([this] { return role(2, SessionHistoryList::DurationTextRole).toString() == "15 min"; }));
    EXPECT_FALSE(role(2, SessionHistoryList::HasHighlightRole).toBool());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(HomePageTest, ACardStartsASessionInPlaceOfTheHomeRoute)
{
    open();
    list.start("t1");
    ASSERT_TRUE(waitUntil([this] { return navigator.currentRoute() == SessionsRoutes::kActiveSession; }));
    EXPECT_EQ(navigator.routeNames(), QStringList {SessionsRoutes::kActiveSession});
    const auto args = ActiveSessionArguments::fromRoute(navigator.stack().last().arguments);
    EXPECT_EQ(args.templateId, QStringLiteral("t1"));
    EXPECT_EQ(args.title, QStringLiteral("Intent t1"));
    EXPECT_EQ(args.remaining, std::chrono::minutes(90));
    EXPECT_FALSE(args.refreshAfterStart);
    ASSERT_TRUE(waitUntil([this] { return !daemon.frames.isEmpty(); }));
    EXPECT_TRUE(daemon.frames.last().contains(R"("durationSeconds":5400)"));
}

TEST_F(HomePageTest, NewFocusSessionOpensTheWizardOverThePageAfterTheUpdateGate)
{
    open();
    home.openNewSessionWizard();
    ASSERT_TRUE(waitUntil([this] { return navigator.currentRoute() == SessionsRoutes::kNewSession; }));
    EXPECT_EQ(navigator.routeNames(), (QStringList {SessionsRoutes::kHome, SessionsRoutes::kNewSession}));
    EXPECT_EQ(HomeController::on(&navigator), &home);
}

TEST_F(HomePageTest, AHistoryRefreshLoadsTheFirstPageAgain)
{
    open();
    list.scrolled(1000, 1000);
    ASSERT_TRUE(waitUntil([this] { return list.count() == 25; }));
    QList<HomeController::Body> bodies;
    QObject::connect(&home, &HomeController::bodyChanged, [&] { bodies << home.body(); });
    (*container)->invalidate<SessionHistoryNotifier>();
    // The discarded holder goes once control is back in an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitUntil([&] { return bodies.size() == 2; }));
    EXPECT_EQ(bodies, (QList<HomeController::Body> {HomeController::Body::Loading, HomeController::Body::Items}));
    EXPECT_EQ(home.history()->state().items.size(), 20);
    EXPECT_EQ(requested("GET").last(), QByteArray("/focus-session-templates?page=0&size=20"));
}

} // namespace
} // namespace twk::sessions
