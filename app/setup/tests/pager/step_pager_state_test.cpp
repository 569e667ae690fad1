#include "pager/step_pager_handle.h"
#include "pager/step_pager_state.h"

#include <gtest/gtest.h>

#include <QJSEngine>
#include <QSignalSpy>

#include <memory>
#include <optional>

namespace twk::setup {
namespace {

// A three-page pager on page `current`, with `rule` (JavaScript) as its
// forward rule; moveRequested is recorded.
struct Pager {
    explicit Pager(const QString &rule = QStringLiteral("null"), int current = 0)
    {
        state.setCount(3);
        for (int i = 0; i < current; ++i)
            state.reportPage(i + 1);
        state.setCanAdvance(js.evaluate(rule));
        moves.emplace(&state, &StepPagerState::moveRequested);
    }
    // The index of the one move asked for, -1 for none.
    int move()
    {
        if (moves->count() != 1)
            return moves->isEmpty() ? -1 : -2;
        return moves->takeFirst().at(0).toInt();
    }

    QJSEngine js;
    StepPagerState state;
    std::optional<QSignalSpy> moves;
};

TEST(StepPagerState, TheForwardRuleAnswersOnlyWithABool)
{
    const struct {
        const char *rule;
        bool allows;
    } cases[] = {
        {"null", true},
        {"undefined", true},
        {"true", true}, // not a function
        {"(function (i) { return i !== 0 })", false},
        {"(function (i) { return i === 0 })", true},
        {"(function (i) { return 'no' })", true},
        {"(function (i) { return null })", true},
        {"(function (i) { return 0 })", true},
        {"(function (i) { throw new Error('x') })", true},
    };
    QJSEngine js;
    for (const auto &c : cases)
        EXPECT_EQ(StepPagerState::allows(js.evaluate(c.rule), 0), c.allows) << c.rule;
}

TEST(StepPagerState, GoToPageMovesForwardOnlyPastAnAllowedPage)
{
    const QString held = QStringLiteral("(function (i) { return false })");
    const struct {
        QString rule;
        int current;
        int target;
        int move; // -1: none
    } cases[] = {
        {"null", 0, 1, 1},
        {"null", 0, 2, 2}, // a dot further on
        {held, 0, 1, -1},
        {held, 0, 2, -1},
        {held, 1, 0, 0}, // back is always allowed
        {held, 2, 0, 0},
        {"null", 1, 1, -1}, // the current page
        {"null", 0, -1, -1},
        {"null", 0, 3, -1},
    };
    for (const auto &c : cases) {
        Pager p(QStringLiteral("null"), c.current);
        p.state.setCanAdvance(p.js.evaluate(c.rule));
        p.state.goToPage(c.target);
        EXPECT_EQ(p.move(), c.move) << c.rule.toStdString() << " " << c.current << "→" << c.target;
        EXPECT_EQ(p.state.currentIndex(), c.current) << "only a reported page changes it";
    }
}

TEST(StepPagerState, AReportedPageForwardPastAHeldPageSpringsBack)
{
    Pager p(QStringLiteral("(function (i) { return i !== 1 })"), 1);
    QSignalSpy changed(&p.state, &StepPagerState::currentIndexChanged);
    p.state.reportPage(2);
    EXPECT_EQ(p.move(), 1);
    EXPECT_EQ(p.state.currentIndex(), 1);

    p.state.reportPage(1); // the spring-back settling: nothing more
    EXPECT_EQ(p.move(), -1);
    p.state.reportPage(0);
    EXPECT_EQ(p.move(), -1);
    EXPECT_EQ(p.state.currentIndex(), 0);
    p.state.reportPage(1);
    EXPECT_EQ(p.state.currentIndex(), 1);
    EXPECT_EQ(changed.count(), 2);
    p.state.reportPage(7);
    EXPECT_EQ(p.state.currentIndex(), 1);
}

TEST(StepPagerHandle, MovesOnlyThePagerThatHoldsIt)
{
    StepPagerHandle loose;
    loose.moveTo(1); // no pager: nothing happens

    Pager p(QStringLiteral("(function (i) { return false })"));
    StepPagerHandle first;
    StepPagerHandle second;
    p.state.setHandle(&first);
    EXPECT_EQ(first.pager(), &p.state);
    first.moveTo(1);
    EXPECT_EQ(p.move(), 1) << "a handle's move does not ask the forward rule";

    // Rebuilt with another handle: the old one lets go.
    p.state.setHandle(&second);
    EXPECT_EQ(first.pager(), nullptr);
    first.moveTo(2);
    EXPECT_EQ(p.move(), -1);
    second.moveTo(2);
    EXPECT_EQ(p.move(), 2);
    for (const int ignored : {-1, 3, 0}) {
        second.moveTo(ignored);
        EXPECT_EQ(p.move(), -1) << ignored;
    }
}

TEST(StepPagerHandle, APagerLetsGoOnlyOfAHandleThatStillRefersToIt)
{
    StepPagerHandle handle;
    auto older = std::make_unique<StepPagerState>();
    older->setCount(2);
    older->setHandle(&handle);
    StepPagerState newer;
    newer.setCount(2);
    newer.setHandle(&handle);
    older.reset();
    EXPECT_EQ(handle.pager(), &newer) << "the pager that went away no longer held it";

    auto gone = std::make_unique<StepPagerHandle>();
    newer.setHandle(gone.get());
    EXPECT_EQ(handle.pager(), nullptr);
    gone.reset();
    EXPECT_EQ(newer.handle(), nullptr);
    {
        StepPagerState shortLived;
        shortLived.setCount(2);
        shortLived.setHandle(&handle);
    }
    EXPECT_EQ(handle.pager(), nullptr);
    handle.moveTo(1);
}

TEST(StepPagerState, APageIsDrawnFromItsDistanceToThePosition)
{
    const struct {
        double position;
        int index;
        bool edgeFade;
        double scale;
        double opacity;
    } cases[] = {
        {1.0, 1, true, 1.0, 1.0}, {1.0, 0, true, 0.86, 0.55}, // a full page away
        {1.0, 2, true, 0.86, 0.55}, {1.0, 0, false, 0.86, 0.0}, {0.5, 0, true, 0.93, 0.775}, {0.5, 0, false, 0.93, 0.5},
        {0.0, 2, true, 0.86, 0.55}, // no further than a page
        {-0.25, 0, true, 0.965, 0.8875}, // pulled past the first page
    };
    for (const auto &c : cases) {
        const double t = StepPagerState::distance(c.position, c.index);
        EXPECT_NEAR(StepPagerState::scaleAt(t), c.scale, 1e-9) << c.position << " " << c.index;
        EXPECT_NEAR(StepPagerState::opacityAt(t, c.edgeFade), c.opacity, 1e-9) << c.position << " " << c.index;
    }
}

} // namespace
} // namespace twk::setup
