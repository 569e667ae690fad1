/*
 * Loads the real QML modules and main file in a test window and checks behaviour that shows up
 * once C++ and QML run together. A harness supplies the view, the scope with its navigator, a
 * config and a list of problems. Tests drive the navigator or send key presses and clicks, let the
 * event loop catch up, then compare the C++ state with the properties of the QML items. Most end
 * by requiring an empty problem list, so a stray QML warning fails them even when the behaviour is
 * right.
 */
#include "app_entry.h"
#include "database/app_database.h"
#include "root/root_provider_scope.h"
#include "root/route_table.h"

#include "support/qml_harness.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using twk::test::clickItem;
using twk::test::findItem;
using twk::test::findNamed;
using twk::test::QmlHarness;

TEST(QmlLoad, EveryAppModuleImports)
{
    const QStringList uris = QString::fromLatin1(TWK_APP_QML_URIS).split(',', Qt::SkipEmptyParts);
    // These two checks keep the loop from passing without testing anything should the list of
    // modules come out empty.
    ASSERT_TRUE(uris.contains("Tarnwick.Foundation"));
    ASSERT_TRUE(uris.contains("Tarnwick.Account"));
    for (const QString &uri : uris) {
        // A new harness for each module gives it an engine of its own, so nothing loaded for an
        // earlier module can hide a missing import, and problems are charged to the right one.
        QmlHarness h;
        QQmlComponent component(h.view->engine());
        component.setData(QStringLiteral("import QtQuick\nimport %1\nItem {}\n").arg(uri).toUtf8(), QUrl());
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << uri.toStdString() << ": " << component.errorString().toStdString();
        EXPECT_TRUE(h.problems().isEmpty()) << uri.toStdString() << ": " << h.problems().join('\n').toStdString();
    }
}

// The Foundation module's main file, walked through every route.
TEST(QmlLoad, FoundationMainShowsEveryRouteWithoutWarnings)
{
    QmlHarness h;
    // The first route is pushed before the main file loads, so the view starts with a route
    // already on the stack.
    h.scope->navigator()->pushNamed(h.scope->initialRoute());
    ASSERT_TRUE(h.show(twk::app::mainQmlUrl()));
    auto *nav = h.scope->navigator();
    nav->replaceNamed("/main");
    nav->pushNamed("/register");
    nav->pop();
    nav->pushNamed(twk::test::placeholderRoute());
    // Every route any feature declares.
    for (const twk::root::RouteSpec &spec : twk::root::RouteTable::all()) {
        nav->pushNamed(spec.name);
        // Lets the view react to this push before the next one, so that its warnings have a chance
        // to be recorded.
        QCoreApplication::processEvents();
        EXPECT_EQ(nav->currentRoute(), spec.name);
    }
    // nav is used again further down, so the navigator has to survive the restart.
    h.scope->restart();
    h.scope->openMainScreen();
    nav->pushNamedAndRemoveAll("/login");
    h.scope->checkDatabase();
    // The check ends asynchronously. The event pass after it lets the QML react to the result
    // before the problems are read.
    ASSERT_TRUE(twk::test::waitUntil([&] { return !h.scope->databaseLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.scope->databaseError().isEmpty());
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// Every pushed route goes back by keyboard; on the last route nothing
// happens, and Backspace in a text field edits the text instead.
TEST(BackNavigation, KeysPopAPushedRoute)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Esc", Qt::Key_Escape, Qt::NoModifier},
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier},
        {"Back", Qt::Key_Back, Qt::NoModifier},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
    };
    for (const Case &c : cases) {
        // A new harness for each key starts from an empty stack, so one case cannot leave routes
        // or focus behind for the next.
        QmlHarness h;
        auto *nav = h.scope->navigator();
        nav->pushNamed("/main");
        ASSERT_TRUE(h.showActive(twk::app::mainQmlUrl())) << c.name;
        // This first press comes with one route on the stack and must leave the depth at 1.
        QTest::keyClick(h.view.get(), c.key, c.modifiers);
        EXPECT_EQ(nav->depth(), 1) << c.name << " on the last route";
        nav->pushNamed(twk::test::placeholderRoute());
        // The navigator's depth changes before the view has caught up. Waiting for the new page to
        // be current and the transition to end makes sure the key goes to that page and not to the
        // outgoing one.
        ASSERT_TRUE(twk::test::waitUntil([&] {
            auto *stack = findNamed<QQuickItem>(h.view->rootObject(), "routeStack");
            auto *page = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
            return page && page->property("routeName").toString() == twk::test::placeholderRoute() &&
                !stack->property("busy").toBool();
        }));
        QTest::keyClick(h.view.get(), c.key, c.modifiers);
        EXPECT_TRUE(twk::test::waitUntil([&] { return nav->depth() == 1; })) << c.name;
        EXPECT_EQ(nav->currentRoute(), QStringLiteral("/main")) << c.name;
        EXPECT_TRUE(h.problems().isEmpty()) << c.name << ": " << h.problems().join('\n').toStdString();
    }
}

TEST(BackNavigation, BackspaceInATextFieldEditsAndEscStillGoesBack)
{
    QmlHarness h;
    auto *nav = h.scope->navigator();
    nav->pushNamed("/main");
    nav->pushNamed("/login");
    ASSERT_TRUE(h.showActive(twk::app::mainQmlUrl()));
    // The page focuses the field by itself. Keys sent earlier would go to some other item, and
    // Backspace could then pop the route.
    ASSERT_TRUE(twk::test::waitUntil([&] { return twk::test::focusedName(*h.view) == QLatin1String("emailField"); }));
    QTest::keyClick(h.view.get(), Qt::Key_A);
    QTest::keyClick(h.view.get(), Qt::Key_B);
    QTest::keyClick(h.view.get(), Qt::Key_Backspace);
    // Typing a, b and Backspace leaves "a" and both routes, which shows that the field took the
    // key instead of the navigation.
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(h.view->activeFocusItem()->property("text").toString(), QStringLiteral("a"));
    QTest::keyClick(h.view.get(), Qt::Key_Escape);
    EXPECT_TRUE(twk::test::waitUntil([&] { return nav->depth() == 1; }));
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

TEST(QmlLoad, DatabaseErrorIsShownNotFatal)
{
    QmlHarness h;
    {
        // The inner block closes the file at its end, so the 4096 bytes, which are no valid
        // database, are written out before the new scope can open it.
        QFile f(h.config.databasePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'q'));
    }
    // A fresh scope so the bad file is the one this engine opens.
    h.scope = twk::app::installAppContext(h.view->engine(), h.config);
    h.scope->navigator()->pushNamed("/login");
    ASSERT_TRUE(h.show(twk::app::mainQmlUrl()));
    h.scope->checkDatabase();
    ASSERT_TRUE(twk::test::waitUntil([&] { return !h.scope->databaseLoading(); }));
    // The failure has to end up as readable state on the scope, with the login page still showing
    // and no QML problem raised.
    EXPECT_FALSE(h.scope->databaseError().isEmpty());
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// The reader with a short and a long text: the short one is read at once,
// the long one near its end; "Close" never runs the acceptance action.
TEST(QmlLoad, ReadToAcceptDocumentViewUnlocksAtTheEnd)
{
    struct Case {
        const char *name;
        int paragraphs;
        bool readAtOnce;
    };
    // One paragraph fits the view and needs no scrolling; 120 overflow it, so that case has to go
    // through the locked state first.
    for (const Case &c : {Case {"short", 1, true}, Case {"long", 120, false}}) {
        QmlHarness h;
        QFile qml(h.dir.filePath("Reader.qml"));
        ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
        // %1 becomes the number of paragraphs. The accepted counter on the root item records how
        // often the acceptance action ran.
        qml.write(QStringLiteral(R"(import QtQuick
import Tarnwick.Foundation
Item {
    property int accepted: 0
    ReadToAcceptDocumentView {
        objectName: "reader"
        title: "Terms of Service"
        text: "# Terms\n\n" + Array(%1).fill("A paragraph of the document.").join("\n\n")
        acceptAction: function() { accepted++ }
    }
}
)")
                      .arg(c.paragraphs)
                      .toUtf8());
        qml.close();
        ASSERT_TRUE(h.show(QUrl::fromLocalFile(qml.fileName()))) << c.name;
        QObject *root = h.view->rootObject();
        auto *reader = findNamed<QObject>(root, "reader");
        ASSERT_TRUE(reader) << c.name;
        // The reader's type is defined in QML and has no C++ class here, so its method is called
        // by name.
        QMetaObject::invokeMethod(reader, "open");
        ASSERT_TRUE(twk::test::waitUntil([&] { return reader->property("opened").toBool(); }))
            << c.name << ": " << h.problems().join('\n').toStdString();
        QCoreApplication::processEvents();
        auto *accept = findNamed(h.view->contentItem(), "readerAcceptButton");
        ASSERT_TRUE(accept) << c.name;

        if (c.readAtOnce) {
            EXPECT_TRUE(twk::test::waitUntil([&] { return reader->property("read").toBool(); })) << c.name;
        } else {
            EXPECT_FALSE(reader->property("read").toBool()) << c.name;
            // A click before the text is read must have no effect, so the counter stays at 0.
            clickItem(*h.view, accept);
            EXPECT_EQ(root->property("accepted").toInt(), 0) << c.name;
            auto *flick = findNamed(h.view->contentItem(), "readerFlickable");
            ASSERT_TRUE(flick) << c.name;
            // The largest contentY is the content height less the visible height, the same extent
            // that the read limit is measured against.
            const double max = flick->property("contentHeight").toDouble() - flick->height();
            // With 25 left the text is still unread; with 20 left it is read. The flag is checked
            // without waiting, so it must follow contentY at once.
            flick->setProperty("contentY", max - 25);
            EXPECT_FALSE(reader->property("read").toBool()) << c.name;
            flick->setProperty("contentY", max - 20);
            EXPECT_TRUE(reader->property("read").toBool()) << c.name;
            // Going back to the top must not lock the button again.
            flick->setProperty("contentY", 0);
            EXPECT_TRUE(reader->property("read").toBool()) << c.name;
        }
        // Gives the button time to take up the read state before the click that should count.
        QCoreApplication::processEvents();
        clickItem(*h.view, accept);
        EXPECT_EQ(root->property("accepted").toInt(), 1) << c.name;
        // The reader stays open on acceptance; "Close" closes it without the action.
        EXPECT_TRUE(reader->property("opened").toBool()) << c.name;
        clickItem(*h.view, findNamed(h.view->contentItem(), "readerCloseButton"));
        // Closing may take a while on screen, so the test waits for the reader to disappear. The
        // counter must still be 1 afterwards.
        EXPECT_TRUE(twk::test::waitUntil([&] { return !reader->property("visible").toBool(); })) << c.name;
        EXPECT_EQ(root->property("accepted").toInt(), 1) << c.name;
        EXPECT_TRUE(h.problems().isEmpty()) << c.name << ": " << h.problems().join('\n').toStdString();
    }
}
