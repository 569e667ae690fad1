#include "async/task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <thread>

using namespace twk;

namespace {

// Runs the event loop until `done` holds or five seconds pass.
template<class P> bool waitFor(P done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Gives queued deliveries a chance to arrive, for checks that nothing does.
void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(Task, ContinuesLaterNotInsideThenEvenWhenAlreadyResolved)
{
    QObject receiver;
    bool ran = false;
    Task<int>::ready(7).then(&receiver, [&](Result<int> r) { ran = r.ok() && r.value() == 7; });
    // Callers rely on the continuation never running before then() returns.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(waitFor([&] { return ran; }));
}

TEST(Task, CompletesOnceWhateverTheProducerDoes)
{
    QObject receiver;
    Promise<int> promise;
    int calls = 0;
    int seen = 0;
    promise.task().then(&receiver, [&](Result<int> r) {
        ++calls;
        seen = r.ok() ? r.value() : -1;
    });
    promise.resolve(1);
    promise.resolve(2);
    promise.completion()(Error::program("late"));
    ASSERT_TRUE(waitFor([&] { return calls > 0; }));
    drainEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 1);
}

TEST(Task, ContinuesOnTheReceiversThreadWhenResolvedOnAnother)
{
    QObject receiver;
    Promise<QString> promise;
    QThread *ranOn = nullptr;
    promise.task().then(&receiver, [&](Result<QString>) { ranOn = QThread::currentThread(); });
    std::thread worker([promise] { promise.resolve(QStringLiteral("from the worker")); });
    worker.join();
    ASSERT_TRUE(waitFor([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, receiver.thread());
}

TEST(Task, AnErrorSkipsEveryValueStepAndReachesTheEnd)
{
    QObject receiver;
    Promise<int> promise;
    int valueSteps = 0;
    std::optional<Result<QString>> end;
    promise.task()
        .andThen(&receiver,
            [&](int v) {
                ++valueSteps;
                return v + 1;
            })
        .andThen(&receiver,
            [&](int v) {
                ++valueSteps;
                return QString::number(v);
            })
        .then(&receiver, [&](Result<QString> r) { end = r; });
    promise.resolve(Error::system("Connection refused"));
    ASSERT_TRUE(waitFor([&] { return end.has_value(); }));
    EXPECT_EQ(valueSteps, 0);
    ASSERT_FALSE(end->ok());
    EXPECT_EQ(end->error(), Error::system("Connection refused"));
}

TEST(Task, StepsMayReturnAValueAResultOrAnotherTask)
{
    struct Case {
        const char *name;
        std::function<Task<int>(int)> step;
        std::optional<int> value; // none: the step's error arrives
    };
    const Case cases[] = {
        {"a value", [](int v) { return Task<int>::ready(v * 2); }, 6},
        {"a failed result inside a task", [](int) { return Task<int>::failed(Error::program("no")); }, std::nullopt},
        {"a task resolved later",
            [](int v) {
                Promise<int> p;
                std::thread([p, v] { p.resolve(v + 1); }).detach();
                return p.task();
            },
            4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QObject receiver;
        std::optional<Result<int>> end;
        Task<int>::ready(3).andThen(&receiver, c.step).then(&receiver, [&](Result<int> r) { end = r; });
        ASSERT_TRUE(waitFor([&] { return end.has_value(); }));
        EXPECT_EQ(end->ok(), c.value.has_value());
        if (c.value && end->ok()) {
            EXPECT_EQ(end->value(), *c.value);
        }
    }

    QObject receiver;
    std::optional<Result<QString>> fromResult;
    Task<int>::ready(1)
        .andThen(&receiver, [](int) { return Result<QString>(Error::registration("taken")); })
        .then(&receiver, [&](Result<QString> r) { fromResult = r; });
    ASSERT_TRUE(waitFor([&] { return fromResult.has_value(); }));
    ASSERT_FALSE(fromResult->ok());
    EXPECT_EQ(fromResult->error(), Error::registration("taken"));
}

TEST(Task, AReceiverThatIsGoneGetsNothingAndNeitherDoesTheRestOfTheChain)
{
    // Gone before the outcome, and gone after it while the delivery is queued.
    for (const bool resolveFirst : {false, true}) {
        SCOPED_TRACE(resolveFirst ? "gone with the delivery queued" : "gone before the outcome");
        Promise<int> promise;
        auto receiver = std::make_unique<QObject>();
        QObject laterReceiver;
        bool ran = false;
        bool restRan = false;
        promise.task().then(receiver.get(), [&](Result<int>) { ran = true; }).then(&laterReceiver, [&](Result<Done>) {
            restRan = true;
        });
        if (resolveFirst)
            promise.resolve(1);
        receiver.reset();
        promise.resolve(1);
        drainEvents();
        EXPECT_FALSE(ran);
        EXPECT_FALSE(restRan);
    }
}
