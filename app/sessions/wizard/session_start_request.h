#pragma once

#include "templates/focus_duration.h"

#include <QString>

namespace twk::sessions {

// What the new-session wizard hands to the session start flow:
// the created template, how long the session runs, and its title.
struct SessionStartRequest {
    // The created template's identifier, trimmed (NegotiationResponse::requireTemplateId).
    QString templateId;
    // Unlimited, or hours x 60 + minutes.
    FocusDuration duration = FocusDuration::unlimited();
    // The wizard's buildSessionTitle() at the time of the request.
    QString title;

    bool operator==(const SessionStartRequest &) const = default;
};

} // namespace twk::sessions
