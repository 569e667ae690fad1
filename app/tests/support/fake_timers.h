/*
 * Supplies UpdateChecks with timers that stand still until a test ticks them. Each timer made by
 * factory() enters itself in live and leaves it when destroyed, so live mirrors what the code
 * under test still holds. The FakeTimers object must outlive its timers and stay in place, as they
 * and the factory refer to it.
 */
#pragma once

#include "update/update_checks.h"

#include <QList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace twk::test {

// Periodic timers that tick only when the test says so.
struct FakeTimers {
    struct Timer : update::PeriodicTimer {
        Timer(FakeTimers &owner, std::chrono::milliseconds interval, std::function<void()> tick)
            : owner(owner)
            , interval(interval)
            , tick(std::move(tick))
        {
            owner.live.push_back(this);
        }
        ~Timer() override { owner.live.removeOne(this); }
        FakeTimers &owner;
        std::chrono::milliseconds interval;
        std::function<void()> tick;
    };

    update::PeriodicTimerFactory factory()
    {
        return [this](std::chrono::milliseconds interval, std::function<void()> tick) {
            ++made;
            return std::make_unique<Timer>(*this, interval, std::move(tick));
        };
    }
    void tickAll()
    {
        // Walks a copy, since a tick may add timers to live or remove them.
        const auto timers = live;
        for (Timer *t : timers)
            t->tick();
    }
    bool running(std::chrono::milliseconds interval) const
    {
        return std::any_of(live.begin(), live.end(), [&](const Timer *t) { return t->interval == interval; });
    }
    // One tick of the running timer of this interval; the tick may cancel its own timer.
    void fire(std::chrono::milliseconds interval)
    {
        for (Timer *timer : std::as_const(live)) {
            if (timer->interval == interval) {
                // Copied because the timer, and its function with it, may be destroyed during the
                // call.
                const std::function<void()> tick = timer->tick;
                tick();
                return;
            }
        }
        ADD_FAILURE() << "no timer of " << interval.count() << " ms runs";
    }

    QList<Timer *> live;
    // Counts creations and does not drop when a timer goes.
    int made = 0;
};

} // namespace twk::test
