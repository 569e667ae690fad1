#pragma once

#include "async/result.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace twk {

template<class T> class Task;
template<class T> class Promise;

namespace detail {

template<class T> struct IsTask : std::false_type { };
template<class U> struct IsTask<Task<U>> : std::true_type { };

// What a continuation returning R makes: void gives Done, Result<U> and
// Task<U> give U, anything else is the value itself.
template<class R> struct TaskValue {
    using type = R;
};
template<> struct TaskValue<void> {
    using type = Done;
};
template<class U> struct TaskValue<Result<U>> {
    using type = U;
};
template<class U> struct TaskValue<Task<U>> {
    using type = U;
};

// Shared by a task and its promise. The first outcome wins; the one
// continuation runs once, with whichever of outcome and continuation came last.
template<class T> class TaskState {
public:
    using Continuation = std::function<void(Result<T>)>;

    void settle(Result<T> result)
    {
        Continuation next;
        {
            std::lock_guard lock(mutex_);
            if (settled_)
                return;
            settled_ = true;
            if (!continuation_) {
                result_.emplace(std::move(result));
                return;
            }
            next = std::move(continuation_);
            continuation_ = nullptr;
        }
        next(std::move(result));
    }

    void attach(Continuation next)
    {
        std::optional<Result<T>> ready;
        {
            std::lock_guard lock(mutex_);
            Q_ASSERT_X(!attached_, "Task", "a task has one continuation");
            if (attached_)
                return;
            attached_ = true;
            if (!result_) {
                continuation_ = std::move(next);
                return;
            }
            ready.swap(result_);
        }
        next(std::move(*ready));
    }

private:
    std::mutex mutex_;
    bool settled_ = false;
    bool attached_ = false;
    std::optional<Result<T>> result_;
    Continuation continuation_;
};

template<class U, class F, class... Args>
void settleWith(const std::shared_ptr<TaskState<U>> &next, F &f, Args &&...args)
{
    using R = std::invoke_result_t<F &, Args...>;
    if constexpr (std::is_void_v<R>) {
        std::invoke(f, std::forward<Args>(args)...);
        next->settle(Done {});
    } else if constexpr (IsTask<R>::value) {
        std::invoke(f, std::forward<Args>(args)...).forwardTo(next);
    } else {
        next->settle(Result<U>(std::invoke(f, std::forward<Args>(args)...)));
    }
}

} // namespace detail

// The outcome of one asynchronous operation, to be continued on a receiver's
// thread. See docs/error-handling-and-logging.md for the rules.
template<class T> class Task {
public:
    using Value = T;

    static Task ready(Result<T> result)
    {
        Task task(std::make_shared<detail::TaskState<T>>());
        task.state_->settle(std::move(result));
        return task;
    }
    static Task failed(Error error) { return ready(Result<T>(std::move(error))); }

    // `f(Result<T>)` on the receiver's thread, later, once; never when the
    // receiver is gone by then. Returns the task of what `f` returns. An
    // outcome settled on another thread must not race the receiver's
    // deletion: the receiver is checked there before the call is queued.
    template<class F, class R = std::invoke_result_t<F &, Result<T>>>
    Task<typename detail::TaskValue<R>::type> then(QObject *receiver, F f) const
    {
        using U = typename detail::TaskValue<R>::type;
        auto next = std::make_shared<detail::TaskState<U>>();
        QPointer<QObject> guard(receiver);
        auto body = std::make_shared<F>(std::move(f));
        state_->attach([guard, body, next](Result<T> result) {
            if (!guard)
                return;
            QMetaObject::invokeMethod(
                guard.data(),
                [body, next, result = std::move(result)]() mutable {
                    detail::settleWith<U>(next, *body, std::move(result));
                },
                Qt::QueuedConnection);
        });
        return Task<U>(next);
    }

    // `f(T)` as with then(), for a value only; an error skips `f` and becomes
    // the returned task's error.
    template<class F, class R = std::invoke_result_t<F &, T &&>>
    Task<typename detail::TaskValue<R>::type> andThen(QObject *receiver, F f) const
    {
        using U = typename detail::TaskValue<R>::type;
        return then(receiver, [f = std::move(f)](Result<T> result) mutable -> Task<U> {
            if (!result.ok())
                return Task<U>::failed(result.error());
            auto next = std::make_shared<detail::TaskState<U>>();
            detail::settleWith<U>(next, f, std::move(result.value()));
            return Task<U>(next);
        });
    }

private:
    template<class> friend class Task;
    friend class Promise<T>;
    template<class U, class F, class... Args>
    friend void detail::settleWith(const std::shared_ptr<detail::TaskState<U>> &, F &, Args &&...);

    explicit Task(std::shared_ptr<detail::TaskState<T>> state)
        : state_(std::move(state))
    { }

    // Hands the outcome on as it arrives, on the settling thread.
    void forwardTo(std::shared_ptr<detail::TaskState<T>> next) const
    {
        state_->attach([next](Result<T> result) { next->settle(std::move(result)); });
    }

    std::shared_ptr<detail::TaskState<T>> state_;
};

// The producing side of a task. Only the first resolve counts.
template<class T> class Promise {
public:
    Promise()
        : state_(std::make_shared<detail::TaskState<T>>())
    { }

    Task<T> task() const { return Task<T>(state_); }
    void resolve(Result<T> result) const { state_->settle(std::move(result)); }
    // For the callback-taking layers below (the database, the channels).
    Completion<T> completion() const
    {
        return [state = state_](Result<T> result) { state->settle(std::move(result)); };
    }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

} // namespace twk
