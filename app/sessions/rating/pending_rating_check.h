#pragma once

#include "async/task.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

// What the pending-rating check asks of the page it runs on (the home page).
class RatingPromptHost {
public:
    virtual ~RatingPromptHost() = default;
    // The page's object, which owns the host: once it is gone the check
    // stops without a word, and shows nothing more.
    virtual QObject *pageObject() = 0;
    virtual root::ProviderContainer *container() = 0;
    // "Saving session…": completes when the notice has closed (after 1.5 s, or earlier).
    virtual Task<Done> showSavingSession() = 0;
    // The rating dialog for `sessionId` under `title`; completes when it has closed.
    virtual Task<Done> showSessionRating(const QString &title, const QString &sessionId) = 0;
};

// Whether and how the home page asks for a rating. With "pendingRateSessionId"
// in its route arguments (the session that just ended): the saving notice,
// then the rating dialog titled "How did your focus session go?". Without it:
// the dialog titled "Please rate your previous session" when the session
// service names a session still unrated (its failures are logged there).
// One check per instance, and one instance per home page.
class PendingRatingCheck {
public:
    static inline const QString kPendingRateSessionId = QStringLiteral("pendingRateSessionId");

    // The identifier of route arguments that are a map holding it as a text
    // that is not blank; none otherwise.
    static std::optional<QString> pendingSessionId(const QVariant &routeArguments);
    static QString endedSessionTitle();
    static QString previousSessionTitle();

    // Completes when the prompt is over or nothing is to be asked; never
    // fails. Later calls do nothing.
    Task<Done> checkPendingRating(RatingPromptHost &host, const QVariant &routeArguments);
    bool hasRun() const { return ran_; }

private:
    bool ran_ = false;
};

} // namespace twk::sessions
