#pragma once

#include "startup/single_shot_timer.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <memory>

namespace twk::test {

// Single-shot timers that run only when the test fires them; a timer whose
// context has gone by then does nothing, as a QTimer would.
class FakeSingleShotTimers {
public:
    struct Timer {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> callback;
    };

    sessions::SingleShotTimer timer()
    {
        return [this](std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) {
            waiting_.append(std::make_shared<Timer>(Timer {delay, context, std::move(callback)}));
        };
    }

    // `delay` has passed: fires every timer waiting for it (those whose
    // context has gone do nothing); false when none waited.
    bool fire(std::chrono::milliseconds delay)
    {
        QList<std::shared_ptr<Timer>> due;
        for (qsizetype i = waiting_.size() - 1; i >= 0; --i)
            if (waiting_[i]->delay == delay)
                due.prepend(waiting_.takeAt(i));
        for (const auto &t : due)
            if (t->context)
                t->callback();
        return !due.isEmpty();
    }
    // Whether a timer of `delay` waits.
    bool waits(std::chrono::milliseconds delay) const
    {
        for (const auto &t : waiting_)
            if (t->delay == delay)
                return true;
        return false;
    }

private:
    QList<std::shared_ptr<Timer>> waiting_;
};

} // namespace twk::test
