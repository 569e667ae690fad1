/*
 * Loads snippets of inline QML from Tarnwick.Look into a real window and checks them from outside,
 * through properties, signal spies and synthetic mouse and key events. The fixture owns the
 * engine, the window and the loaded item; most tests call load() first, then poll with the event
 * loop turning until an animated property reaches its end state. After a test the fixture destroys
 * the item and fails if the engine recorded a warning. Mouse positions are window coordinates, so
 * a click depends on the x, y and size written in its QML string.
 */
#include "look_test_support.h"
#include "orb_painter.h"
#include "window_showing.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

using twk::look::test::pollUntil;
using twk::look::test::RecordingEngine;

namespace {

// One component from inline QML, shown in a window.
class ComponentTest : public ::testing::Test {
protected:
    QQuickItem *load(const QByteArray &body, QSize size = {200, 120})
    {
        QQmlComponent component(&engine_.engine());
        component.setData(
            "import QtQuick\nimport Tarnwick.Look\n" + body, QUrl(QStringLiteral("qrc:/look_tests/Inline.qml")));
        // An EXPECT, because ASSERT macros need a function that returns void; the null check
        // further down ends the load instead.
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        item_.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!item_)
            return nullptr;
        window_.resize(size);
        // The parent item only places the item in the window's scene and does not take ownership,
        // so item_ still has to delete it.
        item_->setParentItem(window_.contentItem());
        window_.show();
        // Later synthetic clicks, hovering and window-driven animations need a window that is
        // really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
        return item_.get();
    }

    void TearDown() override
    {
        // The item goes first, so that warnings raised while it is destroyed are still counted by
        // the check that follows.
        item_.reset();
        EXPECT_TRUE(engine_.warnings().isEmpty()) << engine_.warnings().join('\n').toStdString();
    }

    // Members are destroyed in reverse order: item, then window, then engine. Moving the engine
    // lower would let it go while QML objects still depend on it.
    RecordingEngine engine_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> item_;
};

} // namespace

TEST_F(ComponentTest, ThemeToggleStartsAtItsFlagAndTravelsWithinTheTrack)
{
    QQuickItem *toggle = load("ThemeToggleButton { x: 20; y: 20; dark: false }");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->property("position").toDouble(), 0.0);
    EXPECT_EQ(toggle->property("darkness").toDouble(), 0.0);
    EXPECT_EQ(toggle->property("hint").toString(), QStringLiteral("Switch to dark mode"));

    toggle->setProperty("dark", true);
    // Read without turning the event loop: the change of flag must start the animation at once,
    // not on a later tick.
    EXPECT_TRUE(toggle->property("animating").toBool());
    // The peak is gathered inside the polling condition, so it covers the positions sampled on the
    // way and not just the final one.
    double highest = 0;
    ASSERT_TRUE(pollUntil([&] {
        highest = std::max(highest, toggle->property("position").toDouble());
        return !toggle->property("animating").toBool();
    }));
    EXPECT_LE(highest, 1.0); // the overshooting curve is clamped
    EXPECT_EQ(toggle->property("position").toDouble(), 1.0);
    EXPECT_EQ(toggle->property("darkness").toDouble(), 1.0);
    // Dark rests at half a turn, the same value a toggle created dark must show from the start.
    EXPECT_DOUBLE_EQ(toggle->property("turns").toDouble(), 0.5);
    EXPECT_EQ(toggle->property("hint").toString(), QStringLiteral("Switch to light mode"));

    // Back to light, and an unchanged flag starts nothing.
    toggle->setProperty("dark", false);
    ASSERT_TRUE(pollUntil([&] { return !toggle->property("animating").toBool(); }));
    EXPECT_EQ(toggle->property("darkness").toDouble(), 0.0);
    toggle->setProperty("dark", false);
    EXPECT_FALSE(toggle->property("animating").toBool());
}

TEST_F(ComponentTest, ThemeToggleStartsDarkWithoutAnimating)
{
    // A toggle created dark must already hold the values that the animated one ends on: position 1
    // and half a turn.
    QQuickItem *toggle = load("ThemeToggleButton { dark: true }");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->property("animating").toBool());
    EXPECT_EQ(toggle->property("position").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(toggle->property("turns").toDouble(), 0.5);
}

TEST_F(ComponentTest, ThemeToggleClickAsksForTheOppositeFlag)
{
    QQuickItem *toggle = load("ThemeToggleButton { x: 20; y: 20; dark: true }");
    ASSERT_NE(toggle, nullptr);
    QSignalSpy spy(toggle, SIGNAL(changeRequested(bool)));
    // With the toggle at (20, 20), window point (48, 34) is (28, 14) inside it.
    QTest::mouseClick(&window_, Qt::LeftButton, {}, QPoint(48, 34));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    // The flag itself belongs to the owner.
    EXPECT_TRUE(toggle->property("dark").toBool());
}

TEST_F(ComponentTest, SuccessToastFadesInThenDismissesItself)
{
    QQuickItem *toast = load("SuccessToast { width: 400; height: 80; message: \"Saved\" }", {400, 120});
    ASSERT_NE(toast, nullptr);
    // The string form of the signal is needed because the toast is held as a plain QQuickItem,
    // which has no dismissed() member to point at.
    QSignalSpy dismissed(toast, SIGNAL(dismissed()));
    // Full progress marks the end of the fade in. No dismissal may have been signalled by then,
    // which is what separates showing from leaving.
    ASSERT_TRUE(pollUntil([&] { return toast->property("progress").toDouble() >= 1.0; }));
    EXPECT_DOUBLE_EQ(toast->property("slide").toDouble(), 1.0);
    EXPECT_EQ(dismissed.count(), 0);
    ASSERT_TRUE(pollUntil([&] { return dismissed.count() == 1; }));
    // Progress is already back at 0 when the signal is seen, so dismissed() marks the end of the
    // fade out, not its beginning.
    EXPECT_EQ(toast->property("progress").toDouble(), 0.0);
    EXPECT_TRUE(toast->property("dismissing").toBool());
}

TEST_F(ComponentTest, SuccessToastRemovedEarlyLeavesNothingRunning)
{
    QQuickItem *toast = load("SuccessToast { width: 400; height: 80; message: \"Saved\" }", {400, 120});
    ASSERT_NE(toast, nullptr);
    // Destroys the toast right after loading, while its fade or its timer may still be pending.
    // TearDown resets the pointer again, which does nothing on null.
    item_.reset();
    // Several rounds give leftover timers or callbacks a chance to fire on the missing toast; a
    // QML warning from one of them fails the test in TearDown.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

TEST_F(ComponentTest, HoverIconButtonColoursAndClick)
{
    // The aliases let C++ reach both buttons through root properties, and `clicks` counts in QML
    // what the handler receives. The second button starts at x 60, clear of the 36 pixel wide
    // first one, so the pointer is over one at a time.
    QQuickItem *button =
        load("Item { property alias plain: plain; property alias tinted: tinted; property int clicks: 0\n"
             "  HoverIconButton { id: plain; icon: \"settings\"; textMuted: \"#8a9b97\"; textPrimary: \"#1a2725\";"
             "    onClicked: parent.clicks++ }\n"
             "  HoverIconButton { id: tinted; x: 60; icon: \"settings\"; iconColor: \"#c24f4f\" } }");
    ASSERT_NE(button, nullptr);
    auto *plain = button->property("plain").value<QQuickItem *>();
    EXPECT_EQ(plain->width(), 36);
    EXPECT_EQ(plain->height(), 36);
    // Finds the icon as the first direct child that is a text item. The class is matched by name
    // because QQuickText is not a public Qt header. Without such a child the result is an invalid
    // colour, which equals none of the expected ones.
    auto iconColour = [](QQuickItem *b) {
        for (QQuickItem *child : b->childItems())
            if (child->inherits("QQuickText"))
                return child->property("color").value<QColor>();
        return QColor();
    };
    // Idle without a colour of its own: the muted text colour; hovered, the primary one.
    QTest::mouseMove(&window_, QPoint(150, 100));
    ASSERT_TRUE(pollUntil([&] { return !plain->property("hovered").toBool(); }));
    EXPECT_EQ(iconColour(plain), QColor(0x8A, 0x9B, 0x97));
    // (18, 18) is the middle of the 36 by 36 button at the origin.
    QTest::mouseMove(&window_, QPoint(18, 18));
    ASSERT_TRUE(pollUntil([&] { return plain->property("hovered").toBool(); }));
    EXPECT_EQ(iconColour(plain), QColor(0x1A, 0x27, 0x25));
    EXPECT_EQ(iconColour(button->property("tinted").value<QQuickItem *>()), QColor(0xC2, 0x4F, 0x4F));
    QTest::mouseClick(&window_, Qt::LeftButton, {}, QPoint(18, 18));
    EXPECT_EQ(button->property("clicks").toInt(), 1);
}

TEST_F(ComponentTest, GlyphShapeBindsFromData)
{
    // The shape is bound to an int property on the root, so an enum value has to survive being
    // stored as a plain number. Triangle reads back as 3; writing 2 to the root, not to the
    // painter, then shows that the binding is live.
    QQuickItem *root = load("Item { property alias painter: painter; property int picked: GlyphShape.triangle\n"
                            "  GlowOutlinePainter { id: painter; width: 20; height: 20; shape: parent.picked } }");
    ASSERT_NE(root, nullptr);
    auto *painter = root->property("painter").value<QObject *>();
    EXPECT_EQ(painter->property("shape").toInt(), 3);
    root->setProperty("picked", 2);
    EXPECT_EQ(painter->property("shape").toInt(), 2);
}

// Feedback's snack bar: shown over the whole window for its time, replaced
// by the next one, and gone after it fades out.
TEST_F(ComponentTest, SnackBarShowsForItsTimeAndTheNextReplacesIt)
{
    QQuickItem *root = load("Item { width: 600; height: 300\n"
                            "  Item { id: screen; objectName: \"screen\"; anchors.fill: parent }\n"
                            "  function show(text, ms) { return Feedback.showSnackBar(screen, text, ms) }\n"
                            "}",
        {600, 300});
    ASSERT_NE(root, nullptr);
    // An untyped QML function takes and returns QVariant, so both arguments and the result must be
    // wrapped that way for the call to match. The lambda gives null when the result holds no item.
    const auto shown = [&](const char *method, const QString &text, int ms) {
        QVariant bar;
        QMetaObject::invokeMethod(
            root, method, Q_RETURN_ARG(QVariant, bar), Q_ARG(QVariant, text), Q_ARG(QVariant, ms));
        return bar.value<QQuickItem *>();
    };
    // A QPointer turns null when the bar is deleted, which is how the test later tells that it has
    // gone.
    QPointer<QQuickItem> first = shown("show", QStringLiteral("Failed to create focus session: x"), 4000);
    ASSERT_TRUE(first);
    // Over the whole window, above the screen that asked for it.
    EXPECT_EQ(first->parentItem(), window_.contentItem());
    EXPECT_EQ(first->width(), 600);
    ASSERT_TRUE(pollUntil([&] { return first->property("progress").toDouble() >= 1.0; }));
    auto *text = first->findChild<QQuickItem *>(QStringLiteral("snackBarText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Failed to create focus session: x"));

    // destroy() defers the deletion to the event loop, which a test does not run.
    const auto gone = [](const QPointer<QQuickItem> &bar) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return bar.isNull();
    };
    // The second bar gets 300 ms against the first one's 4000, so the test can watch it run out by
    // itself after it has replaced the first.
    QPointer<QQuickItem> second = shown("show", QStringLiteral("Second"), 300);
    ASSERT_TRUE(pollUntil([&] { return gone(first); }));
    ASSERT_TRUE(second);
    // The first bar's removal must not take its successor along.
    EXPECT_FALSE(gone(second));
    ASSERT_TRUE(pollUntil([&] { return gone(second); }, std::chrono::seconds(3)));
}

// The loading page's message never fades below half its opacity.
TEST_F(ComponentTest, LoadingPageTextBreathesBetweenHalfAndFull)
{
    QQuickItem *page = load("LoadingPage { width: 400; height: 300 }", {400, 300});
    ASSERT_NE(page, nullptr);
    auto *text = page->findChild<QQuickItem *>(QStringLiteral("loadingPageText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Loading…"));
    // The start values lose to the first sample: any opacity below 1 lowers `lowest` and any above
    // 0 raises `highest`. A last spin of -1 keeps a first spin of 0 or more from counting as a
    // wrap.
    double lowest = 1, highest = 0, lastSpin = -1;
    bool wrapped = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2600) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        lowest = std::min(lowest, text->opacity());
        highest = std::max(highest, text->opacity());
        const double spin = page->property("spin").toDouble();
        // Spin grows within a turn, so a sample smaller than the one before means that a new turn
        // has begun.
        wrapped = wrapped || spin < lastSpin;
        lastSpin = spin;
    }
    EXPECT_GE(lowest, 0.5 - 1e-9);
    EXPECT_LE(highest, 1.0 + 1e-9);
    // The range allows a swing of 0.5. Asking for more than 0.3 proves the text moves, without
    // needing a sample at either extreme.
    EXPECT_GT(highest - lowest, 0.3);
    // One full spin in 2.4 s: it has begun again within 2.6 s.
    EXPECT_TRUE(wrapped);
}

// Endless motions stop for a window no one can see and go on when it shows
// again; the orb's clock then moves its picture from where it stopped.
TEST_F(ComponentTest, EndlessMotionsRunOnlyWhileTheWindowShows)
{
    // Everything here has a `running` flag except the root, whose `shown` exposes the attached
    // window state itself. The aliases make the children readable from C++.
    QQuickItem *root = load("Item {\n"
                            "  id: top\n"
                            "  property alias orb: orb\n"
                            "  property alias pulse: pulse\n"
                            "  readonly property bool shown: WindowShowing.shown\n"
                            "  OrbIllustration { id: orb; width: 64; height: 64 }\n"
                            "  Pulse { id: pulse; running: top.WindowShowing.shown }\n"
                            "  property alias spinner: spinner\n"
                            "  ProgressSpinner { id: spinner; width: 16; height: 16 }\n"
                            "  property alias loader: loader\n"
                            "  OrbitLoader { id: loader; width: 16; height: 16 }\n"
                            "}",
        {80, 80});
    ASSERT_NE(root, nullptr);
    auto *orb = root->property("orb").value<QQuickItem *>();
    auto *pulse = root->property("pulse").value<QObject *>();
    ASSERT_TRUE(orb && pulse);
    // Five flags in one array: the window state first, then orb, pulse, spinner and loader.
    const auto running = [&] {
        return std::array {root->property("shown").toBool(), orb->property("running").toBool(),
            pulse->property("running").toBool(),
            root->property("spinner").value<QObject *>()->property("running").toBool(),
            root->property("loader").value<QObject *>()->property("running").toBool()};
    };
    // True only if all five flags agree with `on`. A mixed state satisfies neither all(true) nor
    // all(false), so polling waits for the slowest one.
    const auto all = [&](bool on) {
        const auto states = running();
        return std::all_of(states.begin(), states.end(), [on](bool s) { return s == on; });
    };
    ASSERT_TRUE(pollUntil([&] { return all(true); }));
    // The orb's clock must have left 0 before the window is hidden, or a frozen value could not be
    // told from one that never started.
    ASSERT_TRUE(pollUntil([&] { return orb->property("pulse").toDouble() > 0; }));

    struct Case {
        const char *what;
        std::function<void()> act;
        bool shown;
    };
    // The order matters: each step starts from the window state the step before left behind,
    // alternating between unseen and seen.
    const Case cases[] = {
        {"hidden", [&] { window_.hide(); }, false},
        {"shown again", [&] { window_.show(); }, true},
        {"minimised", [&] { window_.showMinimized(); }, false},
        {"restored", [&] { window_.showNormal(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_TRUE(pollUntil([&] { return all(c.shown); }));
    }

    // Hidden, the orb's inputs stay where they were: nothing repaints.
    window_.hide();
    // Wait for the stop before attaching the spy, so that changes made while still running are not
    // counted.
    ASSERT_TRUE(pollUntil([&] { return all(false); }));
    auto *painter = orb->findChild<twk::look::OrbPainter *>();
    ASSERT_NE(painter, nullptr);
    QSignalSpy changes(painter, &twk::look::OrbPainter::inputsChanged);
    const double pulseAt = orb->property("pulse").toDouble();
    // Keeps the event loop turning for 600 ms, long enough for a clock still running to show up as
    // a signal or a moved pulse.
    QTest::qWait(600);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(orb->property("pulse").toDouble(), pulseAt);
}

// Away from a window there is nothing to show on: never shown.
// The orb is decoration: it rests once nobody has used the window for a while, and moves again
// at the first touch of the pointer or the keyboard.
TEST_F(ComponentTest, TheOrbRestsWhileNobodyIsAtTheWindow)
{
    // The rest delay is a static shared with other tests. It is lowered only around load() and put
    // back before the first assertion, which could otherwise return early and leave it at 300. The
    // test therefore relies on the delay being taken up while the item loads.
    const int before = twk::look::WindowShowing::restAfterMs;
    twk::look::WindowShowing::restAfterMs = 300;
    QQuickItem *root = load("Item { property alias orb: orb\n"
                            "  OrbIllustration { id: orb; width: 64; height: 64 } }",
        {80, 80});
    twk::look::WindowShowing::restAfterMs = before;
    ASSERT_NE(root, nullptr);
    auto *orb = root->property("orb").value<QQuickItem *>();
    ASSERT_TRUE(pollUntil([&] { return orb->property("running").toBool(); }));
    EXPECT_TRUE(pollUntil([&] { return !orb->property("running").toBool(); }));
    const double rested = orb->property("pulse").toDouble();
    QTest::mouseMove(&window_, QPoint(10, 10));
    EXPECT_TRUE(pollUntil([&] { return orb->property("running").toBool(); }));
    // The flag alone would not prove motion, so the pulse must also leave the value it rested at.
    EXPECT_TRUE(pollUntil([&] { return orb->property("pulse").toDouble() != rested; }));
    EXPECT_TRUE(pollUntil([&] { return !orb->property("running").toBool(); }));
    // Shift types nothing, yet it counts as use of the window just as the pointer does.
    QTest::keyClick(&window_, Qt::Key_Shift);
    EXPECT_TRUE(pollUntil([&] { return orb->property("running").toBool(); }));
}

// Text cursors stand still while nobody is at the window, and blink again at its next use.
TEST_F(ComponentTest, TheTextCursorRestsWhileNobodyIsAtTheWindow)
{
    // The flash time belongs to the whole application, and 0 means a cursor that does not blink.
    QStyleHints *hints = QGuiApplication::styleHints();
    const int blinking = hints->cursorFlashTime();
    // If the platform already had blinking turned off, resting and active would look the same
    // here.
    ASSERT_GT(blinking, 0);
    {
        // The inner scope ends the object's life before the last check, which expects its
        // destructor to give the old flash time back.
        twk::look::RestingCursor cursor(&window_, 200);
        ASSERT_TRUE(pollUntil([&] { return hints->cursorFlashTime() == 0; }));
        QTest::keyClick(&window_, Qt::Key_Shift);
        // Checked without polling: the key press itself must restore blinking before keyClick
        // returns.
        EXPECT_EQ(hints->cursorFlashTime(), blinking);
        EXPECT_TRUE(pollUntil([&] { return hints->cursorFlashTime() == 0; }));
    }
    EXPECT_EQ(hints->cursorFlashTime(), blinking) << "given back when it goes";
}

// Creates the item directly instead of through load(), which would place it in the window. The
// attached property must still answer, with false.
TEST_F(ComponentTest, AnItemOutsideAWindowIsNeverShown)
{
    QQmlComponent component(&engine_.engine());
    component.setData(
        "import QtQuick\nimport Tarnwick.Look\nItem { readonly property bool shown: WindowShowing.shown }",
        QUrl(QStringLiteral("qrc:/look_tests/Outside.qml")));
    std::unique_ptr<QObject> item(component.create());
    ASSERT_TRUE(item) << component.errorString().toStdString();
    EXPECT_FALSE(item->property("shown").toBool());
}
