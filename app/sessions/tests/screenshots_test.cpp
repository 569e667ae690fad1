/*
 * Renders the header bar and the session dialogs in a window at several sizes and saves each state
 * as a PNG. Each picture starts with show(), which signs a fresh application scope in against a
 * local fake server, then writes a QML scene to the harness's directory and loads it. The tests
 * drive a dialog through its controller, let time pass with settle() or a polled condition, and
 * call grab() to save the window. No pixels are compared, but a picture that can't be saved or a
 * problem recorded by the harness fails the test.
 */
#include "app_entry.h"
#include "root/root_provider_scope.h"
#include "sessions_routes.h"
#include "support/fake_daemon.h"
#include "support/fake_http_server.h"
#include "support/qml_harness.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTest>

namespace twk::sessions {
namespace {

using test::findItem;
using test::findNamed;
using test::QmlHarness;
using test::waitUntil;

// What the header bar and its dialogs look like, for a person to look at:
// PNGs in $TWK_SHOTS_DIR (skipped without it), in the theme that
// TWK_PLATFORM_BRIGHTNESS names. Run it under Xvfb with QT_QPA_PLATFORM=xcb.
class Screenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = qEnvironmentVariable("TWK_SHOTS_DIR");
        // A skip in SetUp() also keeps the test body from running, so without the variable no
        // server is started and no window is made.
        if (dir.isEmpty())
            GTEST_SKIP() << "TWK_SHOTS_DIR not set";
        QDir().mkpath(dir);
        // Here the value only goes into the file names, so a light and a dark run into one
        // directory don't overwrite each other.
        theme = qEnvironmentVariable("TWK_PLATFORM_BRIGHTNESS", QStringLiteral("light"));
        app::loadFonts(QStringLiteral(TWK_TEST_FONTS_DIR));
        ASSERT_TRUE(server.start());
        // The login answer has to carry the twktoken header for the sign-in in show() to complete;
        // other requests get an empty JSON object with status 200.
        server.setHandler([](const test::FakeHttpServer::Request &r) {
            if (r.path == "/auth/login")
                return test::FakeHttpServer::json(200, R"({"message":"ok"})", {{"twktoken", "t"}});
            return test::FakeHttpServer::json(200, "{}");
        });
    }

    // A page under the header bar, with `extra` (a popup `d` opened later) over it.
    std::unique_ptr<QmlHarness> show(QSize size, const QString &extra, const QUrl &daemonUrl = {})
    {
        auto h = std::make_unique<QmlHarness>();
        // The configuration is filled in before installAppContext() takes it, because the scope is
        // set up from it. The sign-in ends later, hence the wait before the scene is written.
        h->config.daemonUrl = daemonUrl;
        h->config.apiBaseUrl = server.baseUrl();
        h->config.sessionBaseUrl = server.baseUrl();
        h->scope = app::installAppContext(h->view->engine(), h->config);
        h->scope->setWindow(h->view.get());
        h->scope->navigator()->pushNamed(SessionsRoutes::kHome);
        h->scope->container()->auth()->signIn(QStringLiteral("me@example.com"), QStringLiteral("pw"));
        EXPECT_TRUE(waitUntil([&] { return h->scope->container()->auth()->isAuthenticated(); }));
        h->view->resize(size);
        const QString path = h->dir.filePath(QStringLiteral("shot.qml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The extra QML replaces %1 inside the rectangle, so it shares one document with the bar
        // and a timer in it can refer to the popup by its id `d`.
        file.write(QStringLiteral(R"(import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions
Rectangle {
    color: Theme.colors.background
    HeaderBar { id: bar; width: parent.width; title: "Session History"; leadingIcon: "timer" }
    Text {
        anchors.centerIn: parent
        text: "Your Focus Sessions"
        font: Theme.textStyles.title.font
        color: Theme.colors.textMuted
    }
    %1
}
)")
                       .arg(extra)
                       .toUtf8());
        file.close();
        EXPECT_TRUE(h->show(QUrl::fromLocalFile(path)));
        return h;
    }
    // QTest::qWait() keeps the event loop running, so timers fire and animations advance during
    // the pause.
    void settle(int ms = 900) { QTest::qWait(ms); }
    void grab(QmlHarness &h, const QString &name)
    {
        // With the name "header", the light theme and a 1440 by 900 window this gives
        // header-light-1440x900.png. The size is read from the window itself, not from the size
        // that was asked for.
        const QString file =
            QStringLiteral("%1/%2-%3-%4x%5.png").arg(dir, name, theme).arg(h.view->width()).arg(h.view->height());
        EXPECT_TRUE(h.view->grabWindow().save(file)) << file.toStdString();
        EXPECT_TRUE(h.problems().isEmpty()) << name.toStdString() << ": " << h.problems().join('\n').toStdString();
    }

    QString dir;
    QString theme;
    test::FakeHttpServer server;
};

const QSize kSizes[] = {{1440, 900}, {1280, 720}};

TEST_F(Screenshots, HeaderBar)
{
    for (const QSize &size : kSizes) {
        auto h = show(size, QString());
        settle();
        grab(*h, "header");
    }
}

TEST_F(Screenshots, SettingsDialog)
{
    // The third size is a narrow, tall window, which shows how the dialog is laid out with little
    // width.
    for (const QSize &size : {kSizes[0], kSizes[1], QSize(420, 800)}) {
        // The one-millisecond timer puts open() off until the event loop runs, after the scene has
        // been loaded.
        auto h = show(size, "AppSettingsDialog { id: d } Timer { running: true; interval: 1; onTriggered: d.open() }");
        settle();
        grab(*h, "settings");
        auto *dialog = findNamed<QObject>(h->view->contentItem(), "appSettingsDialog");
        ASSERT_TRUE(dialog);
        // The method is called by name through the meta-object, so the controller's header isn't
        // needed. It has to follow the first grab, since both pictures are taken of the same
        // dialog.
        QMetaObject::invokeMethod(dialog->property("controller").value<QObject *>(), "startEditing");
        settle(300);
        grab(*h, "settings-editing");
    }
}

TEST_F(Screenshots, RatingDialog)
{
    for (const QSize &size : {kSizes[0], kSizes[1], QSize(420, 800)}) {
        auto h = show(size,
            "SessionEndedDialog { id: d; title: \"How did your focus session go?\"; sessionId: \"f-1\" }"
            " Timer { running: true; interval: 1; onTriggered: d.open() }");
        settle();
        grab(*h, "rating");
        auto *dialog = findNamed<QObject>(h->view->contentItem(), "sessionEndedDialog");
        ASSERT_TRUE(dialog);
        auto *controller = dialog->property("controller").value<QObject *>();
        // Rating 4 is selected while 2 is hovered, so one picture shows both states on different
        // tiles.
        QMetaObject::invokeMethod(controller, "select", Q_ARG(int, 4));
        QMetaObject::invokeMethod(controller, "hover", Q_ARG(int, 2), Q_ARG(bool, true));
        settle(400);
        grab(*h, "rating-selected");
        QMetaObject::invokeMethod(controller, "submit", Q_ARG(QString, QStringLiteral("Calm and focused")));
        // The result only appears after the submit has been handled, so the flag is polled first;
        // the 400 ms after it leave time for the change of view.
        ASSERT_TRUE(waitUntil([&] { return controller->property("showResult").toBool(); }));
        settle(400);
        grab(*h, "rating-thanks");
    }
}

TEST_F(Screenshots, StartupDialogs)
{
    for (const QSize &size : kSizes) {
        auto saving =
            show(size, "SavingSessionDialog { id: d } Timer { running: true; interval: 1; onTriggered: d.open() }");
        settle(500);
        grab(*saving, "saving");
        auto finalizing =
            show(size, "FinalizingUpdateDialog { id: d } Timer { running: true; interval: 1; onTriggered: d.open() }");
        settle(500);
        grab(*finalizing, "finalizing");
    }
    // A daemon that accepts RESTART: the dialog ends on its success mark.
    test::FakeDaemon daemon;
    // Any frame gets the success answer, whatever its text, and the connection is closed straight
    // after.
    daemon.onFrame = [](QWebSocket *peer, const QString &) {
        peer->sendTextMessage(R"({"Action":"RESTART","Success":true})");
        peer->close();
    };
    auto finalized = show(kSizes[0],
        "FinalizingUpdateDialog { id: d }"
        " Timer { running: true; interval: 1; onTriggered: d.open() }",
        daemon.url());
    // The popup is looked up again on each poll, as the timer may not have opened it yet. Waiting
    // for progress above 0.95 takes the picture when the mark is nearly or fully drawn, without
    // relying on a fixed delay.
    ASSERT_TRUE(waitUntil([&] {
        auto *dialog = findNamed<QObject>(finalized->view->contentItem(), "finalizingUpdateDialog");
        return dialog && dialog->property("checkProgress").toDouble() > 0.95;
    }));
    grab(*finalized, "finalized");
}

} // namespace
} // namespace twk::sessions
