#include "pager/video_pause_scope.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace twk::setup {
namespace {

// What `VideoPauseScope.active` reads on `object` (the QML tests read it through the engine).
VideoPauseScopeAttached *attachedTo(QObject *object)
{
    return VideoPauseScope::qmlAttachedProperties(object);
}

TEST(VideoPauseScope, AnItemFollowsTheNearestScopeAboveIt)
{
    VideoPauseScope outer;
    VideoPauseScope inner;
    QQuickItem middle;
    QQuickItem tile;
    middle.setParentItem(&outer);
    tile.setParentItem(&middle);
    VideoPauseScopeAttached *a = attachedTo(&tile);
    ASSERT_TRUE(a);
    QSignalSpy changed(a, &VideoPauseScopeAttached::activeChanged);
    EXPECT_TRUE(a->active());

    outer.setActive(false);
    EXPECT_FALSE(a->active());
    EXPECT_EQ(changed.count(), 1);

    // Moved under another scope, then out of every scope.
    inner.setParentItem(&outer);
    middle.setParentItem(&inner);
    EXPECT_TRUE(a->active());
    EXPECT_EQ(changed.count(), 2);
    outer.setActive(true);
    outer.setActive(false);
    EXPECT_EQ(changed.count(), 2) << "the outer scope no longer counts";
    inner.setActive(false);
    EXPECT_FALSE(a->active());
    middle.setParentItem(nullptr);
    EXPECT_TRUE(a->active());
    EXPECT_EQ(changed.count(), 4);
}

TEST(VideoPauseScope, AnObjectInsideAnItemReadsTheItemsScope)
{
    VideoPauseScope scope;
    scope.setActive(false);
    QObject player(&scope);
    VideoPauseScopeAttached *a = attachedTo(&player);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->active());
    QObject loose;
    EXPECT_TRUE(attachedTo(&loose)->active());
}

TEST(VideoPauseScope, AScopeThatGoesAwayLeavesItsItemsActive)
{
    QQuickItem root;
    auto *scope = new VideoPauseScope;
    scope->setParentItem(&root);
    scope->setActive(false);
    QQuickItem tile;
    tile.setParentItem(scope);
    VideoPauseScopeAttached *a = attachedTo(&tile);
    EXPECT_FALSE(a->active());
    delete scope;
    EXPECT_EQ(tile.parentItem(), nullptr);
    EXPECT_TRUE(a->active());
}

} // namespace
} // namespace twk::setup
