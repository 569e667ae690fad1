#include "video/fake_delayed_calls.h"
#include "video/transient_flag.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace twk::setup {
namespace {

using namespace std::chrono_literals;

TEST(TransientFlag, FallsTheDurationAfterTheLastRaiseNotTheFirst)
{
    test::FakeDelayedCalls timers;
    TransientFlag flag;
    flag.setDelayedCall(timers.call());
    QSignalSpy changes(&flag, &TransientFlag::valueChanged);

    flag.raise();
    EXPECT_TRUE(flag.value());
    EXPECT_EQ(timers.delayOfOldest(), 2000ms);
    flag.raise(); // within the 2 s of the first

    // The first raise's time is up, but a later raise holds the flag.
    ASSERT_TRUE(timers.fireOldest());
    EXPECT_TRUE(flag.value());
    ASSERT_TRUE(timers.fireOldest());
    EXPECT_FALSE(flag.value());
    // Up, then down: a second raise while up tells nobody.
    EXPECT_EQ(changes.count(), 2);
}

TEST(TransientFlag, AWrittenValueCancelsThePendingFall)
{
    test::FakeDelayedCalls timers;
    TransientFlag flag;
    flag.setDelayedCall(timers.call());
    flag.setDuration(500);

    flag.raise();
    EXPECT_EQ(timers.delayOfOldest(), 500ms);
    flag.setValue(true); // shown for good, say
    ASSERT_TRUE(timers.fireOldest());
    EXPECT_TRUE(flag.value());
}

TEST(TransientFlag, AFallAfterTheFlagIsGoneDoesNothing)
{
    test::FakeDelayedCalls timers;
    {
        TransientFlag flag;
        flag.setDelayedCall(timers.call());
        flag.raise();
    }
    EXPECT_TRUE(timers.fireOldest()); // must not touch the destroyed flag
}

} // namespace
} // namespace twk::setup
