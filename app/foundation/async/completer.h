#pragma once

#include "async/task.h"

#include <memory>
#include <optional>
#include <vector>

namespace twk {

// A one-time value that any number of readers wait on: each `future()` is a
// task of its own (a Task has one continuation). Completed at most once;
// readers that come later get the value at once. Renewing means making a
// fresh one: whoever waits on the old one keeps waiting on the old one.
template<class T> class Completer {
public:
    static std::shared_ptr<Completer> make() { return std::make_shared<Completer>(); }

    bool isCompleted() const { return value_.has_value(); }

    // False when it was completed already (the first value wins).
    bool complete(T value)
    {
        if (value_)
            return false;
        value_.emplace(std::move(value));
        std::vector<Promise<T>> waiting;
        waiting.swap(waiting_);
        for (const Promise<T> &p : waiting)
            p.resolve(*value_);
        return true;
    }

    Task<T> future()
    {
        if (value_)
            return Task<T>::ready(*value_);
        Promise<T> p;
        waiting_.push_back(p);
        return p.task();
    }

private:
    std::optional<T> value_;
    std::vector<Promise<T>> waiting_;
};

} // namespace twk
