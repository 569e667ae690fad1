#pragma once

#include "async/result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace twk::sessions {

// A session's length in whole minutes, or unlimited (no minutes).
class FocusDuration {
public:
    static FocusDuration unlimited() { return FocusDuration(std::nullopt); }
    // User input: the minutes must be positive.
    static Result<FocusDuration> checked(std::int64_t minutes);
    // The wizard's fields: unlimited when the flag is set, else checked.
    static Result<FocusDuration> fromHoursMinutes(std::int64_t hours, std::int64_t minutes, bool isUnlimited);
    // Read from JSON or a picker: not checked, so 0 passes.
    static FocusDuration ofMinutes(std::int64_t minutes) { return FocusDuration(minutes); }
    // A negative span is unlimited; otherwise whole minutes, toward zero.
    static FocusDuration fromSpan(std::chrono::microseconds span);
    // Legacy JSON: negative seconds are unlimited; otherwise seconds / 60, toward zero.
    static FocusDuration fromSeconds(std::int64_t seconds);

    // The duration of a template or a live session, by the first rule that applies:
    // a "duration" object, "durationInSeconds", or the container itself when it
    // has "durationInMinutes" or "infinite".
    static Result<FocusDuration> fromContainer(const QJsonObject &container);
    static Result<FocusDuration> fromDurationObject(const QJsonValue &value);

    const std::optional<std::int64_t> &minutes() const { return minutes_; }
    bool isUnlimited() const { return !minutes_; }
    // Zero when unlimited.
    std::chrono::seconds span() const { return std::chrono::seconds(minutes_.value_or(0) * 60); }
    // What START carries: minutes x 60, or -1 without a limit.
    std::int64_t durationSeconds() const { return minutes_ ? *minutes_ * 60 : -1; }

    // {"durationInMinutes": n|null, "infinite": bool}, in that order.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

    bool operator==(const FocusDuration &) const = default;

private:
    explicit FocusDuration(std::optional<std::int64_t> minutes)
        : minutes_(minutes)
    { }

    std::optional<std::int64_t> minutes_;
};

// The duration picker's value.
struct HoursMinutes {
    std::int64_t hours = 0;
    std::int64_t minutes = 0;

    QString toString() const; // "1h 5m"
    bool operator==(const HoursMinutes &) const = default;
};

} // namespace twk::sessions

template<> struct std::hash<twk::sessions::HoursMinutes> {
    std::size_t operator()(const twk::sessions::HoursMinutes &v) const noexcept
    {
        const std::size_t h = std::hash<std::int64_t> {}(v.hours);
        return h ^ (std::hash<std::int64_t> {}(v.minutes) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
