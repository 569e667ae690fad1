#include "pager/step_pager_handle.h"
#include "setup_scene.h"
#include "support/qml_harness.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTest>

namespace twk::setup {
namespace {

using test::showSetupScene;
using twk::test::clickItem;
using twk::test::findItem;
using twk::test::findNamed;
using twk::test::QmlHarness;
using twk::test::waitUntil;

// A pager over `pages` probe pages whose forward rule answers the scene's
// `ready`; each probe reads its page's VideoPauseScope. The pager's handle is
// the first of two handles, or the second once `second` is set.
QString pagerScene(int pages, bool edgeFade)
{
    QStringList components;
    for (int i = 0; i < pages; ++i)
        components << QStringLiteral("Component { Probe {} }");
    return QStringLiteral(R"(Item {
    id: scene
    component Probe: Item { objectName: "probe"; property bool playing: VideoPauseScope.active }
    property bool ready: true
    property bool second: false
    property bool shown: true
    property int closes: 0
    StepPagerHandle { id: first; objectName: "firstHandle" }
    StepPagerHandle { id: other; objectName: "secondHandle" }
    StepPagerHandle { objectName: "looseHandle" }
    Loader {
        anchors.fill: parent
        active: scene.shown
        sourceComponent: StepPager {
            objectName: "pager"
            edgeFade: %2
            canAdvance: (index) => scene.ready
            handle: scene.second ? other : first
            onCloseRequested: scene.closes++
            pages: [ %1 ]
        }
    }
})")
        .arg(components.join(", "), edgeFade ? "true" : "false");
}

// A shown pager scene and what a test reads of it.
struct PagerScene {
    void show(int pages = 3, bool edgeFade = true)
    {
        ASSERT_TRUE(showSetupScene(h, pagerScene(pages, edgeFade), true)) << h.problems().join('\n').toStdString();
        pager = findItem(h.view->rootObject(), "pager");
        ASSERT_TRUE(pager);
        ASSERT_TRUE(waitUntil([&] { return pager->hasActiveFocus(); })) << "the pager takes the keyboard";
    }
    QObject *scene() const { return h.view->rootObject(); }
    QQuickItem *item(const char *name) const { return findItem(h.view->rootObject(), name); }
    int current() const { return pager->property("currentIndex").toInt(); }
    bool moving() const { return findNamed<QObject>(pager, "stepPagerMove")->property("running").toBool(); }
    // Waits until the pager has settled on `index`.
    bool settlesOn(int index) const
    {
        return waitUntil([&] { return !moving() && current() == index; });
    }
    void handle(const char *name, int index)
    {
        auto *handle = findNamed<StepPagerHandle>(scene(), name);
        ASSERT_TRUE(handle);
        handle->moveTo(index);
    }
    bool playing(int page) const
    {
        QQuickItem *slot = item(QStringLiteral("stepPagerPage%1").arg(page).toLatin1().constData());
        QQuickItem *probe = slot ? findItem(slot, "probe") : nullptr;
        return probe && probe->property("playing").toBool();
    }
    // A drag across the page view by `dx` pixels.
    void swipe(int dx)
    {
        QQuickItem *view = item("stepPagerView");
        const QPoint from = view->mapToScene(QPointF(view->width() / 2, view->height() / 2)).toPoint();
        QTest::mousePress(h.view.get(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(h.view.get(), from + QPoint(dx * i / 10, 0), 16);
        QTest::mouseRelease(h.view.get(), Qt::LeftButton, {}, from + QPoint(dx, 0), 16);
    }
    void expectNoProblems() const { EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString(); }

    QmlHarness h;
    QQuickItem *pager = nullptr;
};

TEST(StepPagerQml, AHeldPageKeepsTheNextArrowAndTheRightKeyFromMovingOn)
{
    PagerScene s;
    ASSERT_NO_FATAL_FAILURE(s.show());
    s.scene()->setProperty("ready", false);
    QQuickItem *next = s.item("stepPagerNext");
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->isVisible());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(s.item("stepPagerPrevious")->isVisible());
    QTest::keyClick(s.h.view.get(), Qt::Key_Right);
    clickItem(*s.h.view, next);
    clickItem(*s.h.view, s.item("stepPagerDot2"));
    EXPECT_FALSE(s.moving()) << "no move started";
    EXPECT_EQ(s.current(), 0);

    s.scene()->setProperty("ready", true);
    EXPECT_TRUE(next->isEnabled()) << "the arrow follows what the rule reads";
    clickItem(*s.h.view, next);
    EXPECT_TRUE(s.settlesOn(1));
    EXPECT_TRUE(s.item("stepPagerPrevious")->isVisible());
    s.expectNoProblems();
}

TEST(StepPagerQml, ASwipePastAHeldPageSpringsBackAndBackIsAlwaysAllowed)
{
    PagerScene s;
    ASSERT_NO_FATAL_FAILURE(s.show());
    QQuickItem *view = s.item("stepPagerView");
    const qreal start = view->property("contentX").toReal();
    s.scene()->setProperty("ready", false);
    s.swipe(-400);
    ASSERT_TRUE(waitUntil([&] { return !s.moving() && !view->property("moving").toBool(); }));
    EXPECT_EQ(s.current(), 0);
    EXPECT_NEAR(view->property("contentX").toReal(), start, 0.5) << "back on the first page";

    s.scene()->setProperty("ready", true);
    s.swipe(-400);
    ASSERT_TRUE(s.settlesOn(1));
    s.scene()->setProperty("ready", false);
    s.swipe(400);
    EXPECT_TRUE(s.settlesOn(0));
    s.handle("firstHandle", 1);
    ASSERT_TRUE(waitUntil([&] { return !s.moving(); }));
    EXPECT_EQ(s.current(), 0) << "a handle's move forward past a held page springs back too";
    s.scene()->setProperty("ready", true);
    s.handle("firstHandle", 1);
    ASSERT_TRUE(s.settlesOn(1));
    s.scene()->setProperty("ready", false);
    QTest::keyClick(s.h.view.get(), Qt::Key_Left);
    EXPECT_TRUE(s.settlesOn(0));
    s.expectNoProblems();
}

TEST(StepPagerQml, ArrowKeysMoveAndEscapeAsksToClose)
{
    const struct {
        Qt::Key key;
        int index; // from page 1
        int closes;
    } cases[] = {
        {Qt::Key_Right, 2, 0},
        {Qt::Key_Down, 2, 0},
        {Qt::Key_Left, 0, 0},
        {Qt::Key_Up, 0, 0},
        {Qt::Key_Escape, 1, 1},
    };
    PagerScene s;
    ASSERT_NO_FATAL_FAILURE(s.show());
    for (const auto &c : cases) {
        s.pager->setProperty("focus", true);
        QMetaObject::invokeMethod(s.pager, "goToPage", Q_ARG(QVariant, 1));
        ASSERT_TRUE(s.settlesOn(1));
        s.scene()->setProperty("closes", 0);
        QTest::keyClick(s.h.view.get(), c.key);
        EXPECT_TRUE(s.settlesOn(c.index)) << c.key;
        EXPECT_EQ(s.scene()->property("closes").toInt(), c.closes) << c.key;
    }
    s.scene()->setProperty("closes", 0);
    clickItem(*s.h.view, s.item("stepPagerClose"));
    EXPECT_EQ(s.scene()->property("closes").toInt(), 1);
    s.expectNoProblems();
}

TEST(StepPagerQml, AOnePagePagerHasNoArrowsAndOnlyEscapeActs)
{
    PagerScene s;
    ASSERT_NO_FATAL_FAILURE(s.show(1));
    EXPECT_FALSE(s.item("stepPagerNext")->isVisible());
    EXPECT_FALSE(s.item("stepPagerPrevious")->isVisible());
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
        QTest::keyClick(s.h.view.get(), key);
        EXPECT_FALSE(s.moving());
    }
    QTest::keyClick(s.h.view.get(), Qt::Key_Escape);
    EXPECT_EQ(s.scene()->property("closes").toInt(), 1);
    EXPECT_EQ(s.current(), 0);
    s.expectNoProblems();
}

TEST(StepPagerQml, OnlyTheHandleThePagerHoldsMovesIt)
{
    PagerScene s;
    ASSERT_NO_FATAL_FAILURE(s.show());
    s.handle("looseHandle", 1);
    EXPECT_FALSE(s.moving()) << "a handle no pager holds";
    s.handle("firstHandle", 1);
    ASSERT_TRUE(s.settlesOn(1));

    s.scene()->setProperty("second", true);
    s.handle("firstHandle", 2);
    EXPECT_FALSE(s.moving()) << "the handle the pager was rebuilt without";
    for (const int ignored : {-1, 3, 1}) {
        s.handle("secondHandle", ignored);
        EXPECT_FALSE(s.moving()) << ignored;
    }
    s.handle("secondHandle", 2);
    ASSERT_TRUE(s.settlesOn(2));

    s.scene()->setProperty("shown", false);
    ASSERT_TRUE(waitUntil([&] { return !s.item("pager"); }));
    s.handle("secondHandle", 0); // the pager is gone: nothing happens
    s.expectNoProblems();
}

TEST(StepPagerQml, OnlyTheCentredPagePlays)
{
    PagerScene s;
    ASSERT_NO_FATAL_FAILURE(s.show());
    EXPECT_TRUE(s.playing(0));
    EXPECT_FALSE(s.playing(1));
    clickItem(*s.h.view, s.item("stepPagerDot1"));
    ASSERT_TRUE(s.settlesOn(1));
    EXPECT_FALSE(s.playing(0));
    EXPECT_TRUE(s.playing(1));
    EXPECT_FALSE(s.playing(2));
    s.expectNoProblems();
}

TEST(StepPagerQml, APageAFullPageAwayIsDrawnSmallerAndFaded)
{
    for (const bool edgeFade : {true, false}) {
        PagerScene s;
        ASSERT_NO_FATAL_FAILURE(s.show(3, edgeFade));
        QMetaObject::invokeMethod(s.pager, "goToPage", Q_ARG(QVariant, 1));
        ASSERT_TRUE(s.settlesOn(1));
        QQuickItem *beside = s.item("stepPagerPage0");
        ASSERT_TRUE(beside);
        EXPECT_NEAR(beside->scale(), 0.86, 1e-3) << edgeFade;
        EXPECT_NEAR(beside->opacity(), edgeFade ? 0.55 : 0.0, 1e-3) << edgeFade;
        EXPECT_NEAR(s.item("stepPagerPage1")->opacity(), 1.0, 1e-3);
        s.expectNoProblems();
    }
}

} // namespace
} // namespace twk::setup
