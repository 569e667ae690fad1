#pragma once

#include "async/result.h"

#include <QString>

#include <optional>
#include <utility>

namespace twk {

// The state of a provider whose value comes from asynchronous work: loading,
// the data, or a failure. Immutable; a provider replaces it whole.
template<class T> class AsyncValue {
public:
    enum class Phase { Loading, Data, Error };

    static AsyncValue loading() { return AsyncValue(Phase::Loading, std::nullopt, {}); }
    static AsyncValue data(T value) { return AsyncValue(Phase::Data, std::move(value), {}); }
    static AsyncValue failed(Error error) { return AsyncValue(Phase::Error, std::nullopt, std::move(error)); }
    static AsyncValue fromResult(Result<T> r) { return r.ok() ? data(std::move(r.value())) : failed(r.error()); }

    Phase phase() const { return phase_; }
    bool isLoading() const { return phase_ == Phase::Loading; }
    bool hasData() const { return phase_ == Phase::Data; }
    bool hasError() const { return phase_ == Phase::Error; }
    const T &value() const { return *value_; }
    const Error &error() const { return error_; }

private:
    AsyncValue(Phase p, std::optional<T> v, Error e)
        : phase_(p)
        , value_(std::move(v))
        , error_(std::move(e))
    { }

    Phase phase_;
    std::optional<T> value_;
    Error error_;
};

} // namespace twk
