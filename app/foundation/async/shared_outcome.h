#pragma once

#include "async/task.h"

#include <optional>
#include <utility>
#include <vector>

namespace twk {

// One outcome that any number of callers wait for; a Task has one
// continuation, so each join() gets a task of its own. Joining after the
// outcome gives it at once. The first resolve wins.
template<class T> class SharedOutcome {
public:
    Task<T> join()
    {
        if (result_)
            return Task<T>::ready(*result_);
        Promise<T> waiter;
        waiters_.push_back(waiter);
        return waiter.task();
    }

    void resolve(Result<T> result)
    {
        if (result_)
            return;
        result_.emplace(std::move(result));
        const auto waiters = std::exchange(waiters_, {});
        for (const Promise<T> &waiter : waiters)
            waiter.resolve(*result_);
    }

    bool isSettled() const { return result_.has_value(); }

private:
    std::optional<Result<T>> result_;
    std::vector<Promise<T>> waiters_;
};

} // namespace twk
