#pragma once

#include "async/result.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace twk::async {

// Runs `callback` once after `delay`; the real one is a single-shot QTimer.
using RetryTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;
// A uniformly drawn whole number from 0 to `bound` - 1.
using RetryRandom = std::function<int(int bound)>;

struct RetryOptions {
    std::chrono::milliseconds initialDelay {900};
    std::chrono::milliseconds maxDelay {1000};
    int maxAttempts = 5;
    // Called before each wait with the failed attempt's number (1 first) and its error.
    std::function<void(int attempt, const Error &error)> onRetry;
    // A failure is retried only when this answers true.
    std::function<bool(const Error &error)> retryIf;

    // Seams for tests; a single-shot timer and a generator seeded by the platform otherwise.
    RetryTimer timer;
    RetryRandom random;
};

inline constexpr int kRetryJitterBoundMs = 250;

RetryTimer defaultRetryTimer();
// One generator per call, seeded from the system source.
RetryRandom newRetryRandom();

namespace detail {

template<class T> struct RetryRun : std::enable_shared_from_this<RetryRun<T>> {
    std::function<void(Completion<T>)> task;
    RetryOptions options;
    Completion<T> done;
    std::chrono::milliseconds delay {0};
    int attempt = 0;

    void start()
    {
        auto self = this->shared_from_this();
        task([self](Result<T> result) { self->finished(std::move(result)); });
    }

    void finished(Result<T> result)
    {
        if (result.ok())
            return done(std::move(result));
        const Error error = result.error();
        ++attempt;
        if (attempt >= options.maxAttempts)
            return done(std::move(result));
        // Our own callbacks may throw; that ends the retries with their failure.
        try {
            if (options.retryIf && !options.retryIf(error))
                return done(std::move(result));
            if (options.onRetry)
                options.onRetry(attempt, error);
        } catch (const std::exception &e) {
            return done(Result<T>(Error::program(QString::fromUtf8(e.what()))));
        }
        const std::chrono::milliseconds wait = delay + std::chrono::milliseconds(options.random(kRetryJitterBoundMs));
        delay = std::min(delay * 2, options.maxDelay);
        auto self = this->shared_from_this();
        options.timer(wait, [self] { self->start(); });
    }
};

} // namespace detail

// Runs `task` and, after a failure, again after a delay that starts at
// `initialDelay` and doubles up to `maxDelay`, each wait plus 0-249 ms of
// jitter; `done` receives the first success or the task's last failure.
// Runs on the calling thread: the waits are timers, never sleeps.
template<class T>
void retryWithBackoff(std::function<void(Completion<T>)> task, Completion<T> done, RetryOptions options = {})
{
    auto run = std::make_shared<detail::RetryRun<T>>();
    if (!options.timer)
        options.timer = defaultRetryTimer();
    if (!options.random)
        options.random = newRetryRandom();
    run->delay = std::chrono::duration_cast<std::chrono::milliseconds>(options.initialDelay);
    run->task = std::move(task);
    run->options = std::move(options);
    run->done = std::move(done);
    run->start();
}

} // namespace twk::async
