#pragma once

#include "async/result.h"
#include "database/app_database.h"

#include <QtGlobal>

namespace twk::sessions {

// The two settings the user keeps on this device, from the one row (id 1) of
// the table `user_settings`. Immutable; `with...` gives a changed copy.
struct UserSettings {
    // Seconds the cancel button must be held to end a session early.
    qint64 cancelHoldDuration = 30;
    // Motivation messages replace "Hold to Cancel" while the button is held.
    bool showMotivationalMessages = true;

    // `cancel_hold_duration` must hold an integer; `show_motivational_messages`
    // is true for 1 and for null, false for any other integer.
    static Result<UserSettings> fromRow(const db::Row &row);

    UserSettings withCancelHoldDuration(qint64 seconds) const
    {
        UserSettings copy = *this;
        copy.cancelHoldDuration = seconds;
        return copy;
    }
    UserSettings withShowMotivationalMessages(bool show) const
    {
        UserSettings copy = *this;
        copy.showMotivationalMessages = show;
        return copy;
    }

    bool operator==(const UserSettings &) const = default;
};

} // namespace twk::sessions
