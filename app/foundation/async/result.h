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
// the system's own description; `Unreadable` failures (a reply or a file that
// is not what its reader expects) read as one plain sentence for the user,
// while `detail` names the field, the type and the value for the log.
struct Error {
    enum class Kind { Program, Registration, System, Unreadable };

    Kind kind = Kind::Program;
    QString message;
    // For the log only, never shown.
    QString detail = {};

    static Error program(QString m) { return {Kind::Program, std::move(m)}; }
    static Error registration(QString m) { return {Kind::Registration, std::move(m)}; }
    static Error system(QString m) { return {Kind::System, std::move(m)}; }
    static Error unreadable(QString m, QString detail) { return {Kind::Unreadable, std::move(m), std::move(detail)}; }

    QString textForm() const { return kind == Kind::Program ? QStringLiteral("Exception: ") + message : message; }
    // The text form followed by the detail, when there is one: what a log line carries.
    QString logForm() const
    {
        return detail.isEmpty() ? textForm() : textForm() + QStringLiteral(" (") + detail + u')';
    }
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
