#include "rating/pending_rating_check.h"

#include "root/provider_container.h"
#include "service/session_service.h"

#include <QCoreApplication>

namespace twk::sessions {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("twk::sessions::PendingRatingCheck", text);
}

// A blank identifier would name no session on the service's path.
std::optional<QString> usable(const std::optional<QString> &id)
{
    if (!id || id->trimmed().isEmpty())
        return std::nullopt;
    return id;
}

} // namespace

std::optional<QString> PendingRatingCheck::pendingSessionId(const QVariant &routeArguments)
{
    if (routeArguments.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant id = routeArguments.toMap().value(kPendingRateSessionId);
    if (id.typeId() != QMetaType::QString)
        return std::nullopt;
    return usable(id.toString());
}

QString PendingRatingCheck::endedSessionTitle()
{
    return tr("How did your focus session go?");
}

QString PendingRatingCheck::previousSessionTitle()
{
    return tr("Please rate your previous session");
}

Task<Done> PendingRatingCheck::checkPendingRating(RatingPromptHost &host, const QVariant &routeArguments)
{
    if (ran_)
        return Task<Done>::ready(Done {});
    ran_ = true;
    QObject *page = host.pageObject();
    root::ProviderContainer *container = host.container();
    if (!page)
        return Task<Done>::ready(Done {});
    // Every continuation has the page as its receiver, so nothing follows once it is gone.
    RatingPromptHost *h = &host;
    if (const std::optional<QString> id = pendingSessionId(routeArguments)) {
        return h->showSavingSession()
            .then(page, [h, id = *id](Result<Done>) { return h->showSessionRating(endedSessionTitle(), id); })
            .then(page, [](Result<Done>) {});
    }
    if (!container)
        return Task<Done>::ready(Done {});
    return fetchLastUnratedSessionId(*container, page)
        .then(page,
            [h](Result<std::optional<QString>> r) {
                const std::optional<QString> id = r.ok() ? usable(r.value()) : std::nullopt;
                if (!id)
                    return Task<Done>::ready(Done {});
                return h->showSessionRating(previousSessionTitle(), *id);
            })
        .then(page, [](Result<Done>) {});
}

} // namespace twk::sessions
