#pragma once

#include "async/task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>
#include <memory>
#include <optional>

namespace twk::test {

// Processes events until `condition` holds or the deadline passes.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The outcome of `task`, waited for; none when it did not come in time.
template<class T> std::optional<Result<T>> outcome(Task<T> task, int timeoutMs = 10000)
{
    auto out = std::make_shared<std::optional<Result<T>>>();
    QObject context;
    task.then(&context, [out](Result<T> r) { *out = std::move(r); });
    waitUntil([&] { return out->has_value(); }, timeoutMs);
    return *out;
}

} // namespace twk::test
