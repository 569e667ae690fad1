#pragma once

#include "video/transient_flag.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace twk::setup::test {

// Delayed calls that run only when the test fires them, oldest first; one
// whose context has gone does nothing, as with a QTimer.
class FakeDelayedCalls {
public:
    DelayedCall call()
    {
        return [this](std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) {
            pending_.append({delay, context, std::move(callback)});
        };
    }

    qsizetype pending() const { return pending_.size(); }
    std::chrono::milliseconds delayOfOldest() const
    {
        return pending_.isEmpty() ? std::chrono::milliseconds(-1) : pending_.first().delay;
    }

    // The oldest call's delay has passed; false when none waits.
    bool fireOldest()
    {
        if (pending_.isEmpty())
            return false;
        const Pending due = pending_.takeFirst();
        if (due.context)
            due.callback();
        return true;
    }

private:
    struct Pending {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    QList<Pending> pending_;
};

} // namespace twk::setup::test
