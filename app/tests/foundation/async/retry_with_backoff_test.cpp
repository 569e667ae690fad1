#include "async/retry_with_backoff.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

using namespace twk;
using namespace std::chrono_literals;
using twk::async::RetryOptions;
using twk::async::retryWithBackoff;

namespace {

// A timer that only records: the test decides when a wait is over.
struct FakeTimer {
    std::vector<std::chrono::milliseconds> waits;
    std::deque<std::function<void()>> pending;

    async::RetryTimer timer()
    {
        return [this](std::chrono::milliseconds d, std::function<void()> cb) {
            waits.push_back(d);
            pending.push_back(std::move(cb));
        };
    }
    // Ends every wait, including the ones started by the retries themselves.
    void drain()
    {
        while (!pending.empty()) {
            auto cb = std::move(pending.front());
            pending.pop_front();
            cb();
        }
    }
};

// A task that fails with "failure n" for its first `failures` runs, then yields the run count.
struct ScriptedTask {
    int failures = 0;
    int runs = 0;
    std::function<void(Completion<int>)> task()
    {
        return [this](Completion<int> done) {
            ++runs;
            if (runs <= failures)
                done(Error::system(QStringLiteral("failure %1").arg(runs)));
            else
                done(runs);
        };
    }
};

struct Outcome {
    std::optional<Result<int>> result;
    int calls = 0;
    Completion<int> completion()
    {
        return [this](Result<int> r) {
            ++calls;
            result = std::move(r);
        };
    }
};

RetryOptions withFakes(FakeTimer &timer, int jitter = 0)
{
    RetryOptions o;
    o.timer = timer.timer();
    o.random = [jitter](int bound) {
        EXPECT_EQ(bound, 250);
        return jitter;
    };
    return o;
}

} // namespace

TEST(RetryWithBackoff, FailsTwiceThenReturnsTheThirdResult)
{
    FakeTimer timer;
    ScriptedTask task {2};
    Outcome out;
    std::vector<std::pair<int, QString>> retries;
    RetryOptions options = withFakes(timer);
    options.onRetry = [&](int attempt, const Error &e) { retries.emplace_back(attempt, e.message); };

    retryWithBackoff<int>(task.task(), out.completion(), options);
    timer.drain();

    ASSERT_EQ(out.calls, 1);
    ASSERT_TRUE(out.result->ok());
    EXPECT_EQ(out.result->value(), 3);
    EXPECT_EQ(retries, (std::vector<std::pair<int, QString>> {{1, "failure 1"}, {2, "failure 2"}}));
}

TEST(RetryWithBackoff, WaitsDoubleUpToTheMaximum)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds initial, max;
        std::vector<std::chrono::milliseconds> waits;
    };
    const Case cases[] = {
        {"defaults", 900ms, 1000ms, {900ms, 1000ms, 1000ms, 1000ms}},
        {"short start, high ceiling", 300ms, 5000ms, {300ms, 600ms, 1200ms, 2400ms}},
        {"start above the ceiling", 2000ms, 1000ms, {2000ms, 1000ms, 1000ms, 1000ms}},
    };
    for (const Case &c : cases) {
        FakeTimer timer;
        ScriptedTask task {100};
        Outcome out;
        RetryOptions options = withFakes(timer);
        options.initialDelay = c.initial;
        options.maxDelay = c.max;

        retryWithBackoff<int>(task.task(), out.completion(), options);
        timer.drain();

        EXPECT_EQ(timer.waits, c.waits) << c.name;
        EXPECT_EQ(task.runs, 5) << c.name;
        ASSERT_EQ(out.calls, 1) << c.name;
        ASSERT_FALSE(out.result->ok()) << c.name;
        // The task's own last error, not a wrapper.
        EXPECT_EQ(out.result->error(), Error::system("failure 5")) << c.name;
    }
}

TEST(RetryWithBackoff, JitterIsAddedToEachWaitOnly)
{
    FakeTimer timer;
    ScriptedTask task {2};
    Outcome out;
    retryWithBackoff<int>(task.task(), out.completion(), withFakes(timer, 249));
    timer.drain();
    // The jitter never feeds the doubling.
    EXPECT_EQ(timer.waits, (std::vector {1149ms, 1249ms}));
}

TEST(RetryWithBackoff, StopsWithoutWaitingWhenNoRetryIsAllowed)
{
    struct Case {
        const char *name;
        int maxAttempts;
        std::function<bool(const Error &)> retryIf;
    };
    const Case cases[] = {
        {"one attempt", 1, {}},
        {"retryIf refuses", 5, [](const Error &) { return false; }},
    };
    for (const Case &c : cases) {
        FakeTimer timer;
        ScriptedTask task {100};
        Outcome out;
        int retries = 0;
        RetryOptions options = withFakes(timer);
        options.maxAttempts = c.maxAttempts;
        options.retryIf = c.retryIf;
        options.onRetry = [&](int, const Error &) { ++retries; };

        retryWithBackoff<int>(task.task(), out.completion(), options);

        EXPECT_TRUE(timer.waits.empty()) << c.name;
        EXPECT_EQ(task.runs, 1) << c.name;
        EXPECT_EQ(retries, 0) << c.name;
        ASSERT_EQ(out.calls, 1) << c.name;
        EXPECT_EQ(out.result->error(), Error::system("failure 1")) << c.name;
    }
}

TEST(RetryWithBackoff, RetryIfDecidesPerError)
{
    FakeTimer timer;
    ScriptedTask task {100};
    Outcome out;
    RetryOptions options = withFakes(timer);
    options.retryIf = [](const Error &e) { return e.message != "failure 3"; };

    retryWithBackoff<int>(task.task(), out.completion(), options);
    timer.drain();

    EXPECT_EQ(task.runs, 3);
    EXPECT_EQ(out.result->error(), Error::system("failure 3"));
}

TEST(RetryWithBackoff, AThrowingCallbackEndsTheRetries)
{
    FakeTimer timer;
    ScriptedTask task {100};
    Outcome out;
    RetryOptions options = withFakes(timer);
    options.onRetry = [](int attempt, const Error &) {
        if (attempt == 2)
            throw std::runtime_error("listener broke");
    };

    retryWithBackoff<int>(task.task(), out.completion(), options);
    timer.drain();

    EXPECT_EQ(task.runs, 2);
    ASSERT_EQ(out.calls, 1);
    EXPECT_EQ(out.result->error(), Error::program("listener broke"));
}

// The real timer and random source, with no delay to wait for.
TEST(RetryWithBackoff, RunsOnTheEventLoopByDefault)
{
    ScriptedTask task {1};
    Outcome out;
    RetryOptions options;
    options.initialDelay = 0ms;
    options.maxDelay = 0ms;
    options.random = [](int) { return 0; };

    retryWithBackoff<int>(task.task(), out.completion(), options);
    // The retry waits for a timer: nothing has finished yet.
    EXPECT_EQ(out.calls, 0);
    ASSERT_TRUE(twk::test::waitUntil([&] { return out.calls > 0; }));
    EXPECT_EQ(out.result->value(), 2);
}

TEST(RetryWithBackoff, PlatformRandomStaysInRange)
{
    auto random = async::newRetryRandom();
    for (int i = 0; i < 1000; ++i) {
        const int v = random(250);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 249);
    }
}
