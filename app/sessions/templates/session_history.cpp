/*
 * Loads the session history page by page and edits the items already loaded. The constructor asks
 * for page 0, and later fetchNextPage() calls append pages until one arrives that is not full.
 * Changes are built with copyWith() and go through publish(), which stores the state and signals
 * it. The isLoading flag, set before a request and reset when it ends, keeps requests from
 * overlapping.
 */
#include "templates/session_history.h"

#include "root/provider_container.h"
#include "templates/template_api.h"

#include <QTimer>

namespace twk::sessions {

SessionHistoryState SessionHistoryState::copyWith(Changes c) const
{
    SessionHistoryState next;
    next.items = c.items ? std::move(*c.items) : items;
    next.isLoading = c.isLoading.value_or(isLoading);
    next.hasMore = c.hasMore.value_or(hasMore);
    next.page = c.page.value_or(page);
    // Taken from the changes with no fallback, so an old error disappears with the next
    // publication that does not name one, such as the start of another request.
    next.error = std::move(c.error);
    return next;
}

SessionHistoryState SessionHistoryState::copyWith() const
{
    return copyWith(Changes {});
}

SessionHistoryNotifier::SessionHistoryNotifier(root::ProviderContainer &container)
    : QObject(&container)
    , container_(&container)
{
    publish(SessionHistoryState {});
    fetchNextPage();
}

bool SessionHistoryNotifier::isCurrent() const
{
    return container_ && container_->peek<SessionHistoryNotifier>() == this;
}

void SessionHistoryNotifier::publish(SessionHistoryState next)
{
    state_ = std::move(next);
    emit stateChanged();
}

Task<Done> SessionHistoryNotifier::fetchNextPage()
{
    // A failure leaves hasMore and page alone, so the next call asks for the same page again.
    if (state_.isLoading || !state_.hasMore || !container_)
        return Task<Done>::ready(Done {});
    publish(state_.copyWith({.isLoading = true}));

    Promise<Done> finished;
    QPointer<SessionHistoryNotifier> self(this);
    TemplateApi *api = container_->read<TemplateApi>();
    // The container outlives its holders, so the caller hears of the end even
    // when this holder was discarded meanwhile.
    api->fetchPage(state_.page).then(container_.data(), [self, finished](Result<QList<SessionTemplate>> r) {
        if (self && self->isCurrent()) {
            // The state at arrival, not at the request: removals and new durations applied in the
            // meantime are kept when the page is appended.
            const SessionHistoryState &now = self->state_;
            if (r.ok()) {
                QList<SessionTemplate> items = now.items;
                items.append(r.value());
                // If the last page happens to be full, hasMore stays true and one more request
                // follows; its empty list then ends the paging.
                self->publish(now.copyWith({.items = std::move(items),
                    .isLoading = false,
                    .hasMore = r.value().size() == TemplateApi::kPageSize,
                    .page = now.page + 1}));
            } else {
                self->publish(now.copyWith({.isLoading = false, .error = r.error().textForm()}));
            }
        }
        finished.resolve(Done {});
    });
    return finished.task();
}

void SessionHistoryNotifier::applyTemplateDuration(const QString &templateId, const FocusDuration &duration)
{
    QList<SessionTemplate> items = state_.items;
    for (SessionTemplate &t : items) {
        if (t.templateId == templateId)
            t = t.withDuration(duration);
    }
    publish(state_.copyWith({.items = std::move(items)}));
    QPointer<SessionHistoryNotifier> self(this);
    // The copy is made when the timer fires, so changes from the three seconds between are kept.
    // Each call starts its own timer.
    QTimer::singleShot(kRepublishDelayMs, this, [self]() {
        if (self && self->isCurrent())
            self->publish(self->state_.copyWith());
    });
}

void SessionHistoryNotifier::removeTemplate(const QString &templateId)
{
    QList<SessionTemplate> items;
    for (const SessionTemplate &t : state_.items) {
        if (t.templateId != templateId)
            items.append(t);
    }
    // The page number stays, since it counts pages received and not items held.
    publish(state_.copyWith({.items = std::move(items)}));
}

QVariantList SessionHistoryNotifier::items() const
{
    QVariantList list;
    list.reserve(state_.items.size());
    for (const SessionTemplate &t : state_.items)
        list.append(t.toVariantMap());
    return list;
}

} // namespace twk::sessions
