#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace twk {

// A failure that reaches a caller. `Program` failures are raised by our own code
// and read "Exception: <message>"; `Registration` failures carry only the
// user-facing message; `System` failures (network, file system, SQLite) read as
// the system's own description.
struct Error {
    enum class Kind { Program, Registration, System };

    Kind kind = Kind::Program;
    QString message;

    static Error program(QString m) { return {Kind::Program, std::move(m)}; }
    static Error registration(QString m) { return {Kind::Registration, std::move(m)}; }
    static Error system(QString m) { return {Kind::System, std::move(m)}; }

    QString textForm() const { return kind == Kind::Program ? QStringLiteral("Exception: ") + message : message; }
    bool operator==(const Error &) const = default;
};

struct Done {
    bool operator==(const Done &) const = default;
};

// The outcome of one asynchronous operation: a value or an error.
template<class T> class Result {
public:
    Result(T value)
        : v_(std::move(value))
    { }
    Result(Error error)
        : v_(std::move(error))
    { }

    bool ok() const { return v_.index() == 0; }
    const T &value() const { return std::get<0>(v_); }
    T &value() { return std::get<0>(v_); }
    const Error &error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

template<class T> using Completion = std::function<void(Result<T>)>;

} // namespace twk
