/*
 * Keeps a list of recent templates in step with the authentication state. The constructor loads at
 * once when already signed in and then follows the auth notifier; onAuthChanged() compares the new
 * state with the last one seen and refreshes, clears or does nothing. A refresh runs the loader
 * and publishes the sorted result only while this object is still the container's holder, but
 * completes its task either way.
 */
#include "templates/recent_templates.h"

#include "auth/auth_notifier.h"
#include "root/provider_container.h"
#include "templates/template_api.h"
#include "twk/common/log_text.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRecentTemplates, "twk.sessions.recent")

namespace twk::sessions {

namespace {

bool signedIn(const auth::AuthState &s)
{
    return s.status == auth::AuthStatus::Authenticated && s.token.has_value();
}

} // namespace

RecentTemplatesNotifier::RecentTemplatesNotifier(root::ProviderContainer &container)
    : QObject(&container)
    , container_(&container)
{
    loader_ = [this]() -> Task<QList<RecentTemplate>> {
        if (!container_)
            return Task<QList<RecentTemplate>>::failed(Error::program(QStringLiteral("No provider container")));
        return container_->read<TemplateApi>()->loadRecentTemplates();
    };
    auth::AuthNotifier *authNotifier = container.auth();
    // Recorded before connecting, so that the first change is compared with the state the
    // constructor acted on and an unchanged token does not load again.
    seenAuth_ = authNotifier->state();
    if (signedIn(authNotifier->state()))
        refreshRecentTemplates();
    connect(authNotifier, &auth::AuthNotifier::changed, this, &RecentTemplatesNotifier::onAuthChanged);
}

bool RecentTemplatesNotifier::isCurrent() const
{
    return container_ && container_->peek<RecentTemplatesNotifier>() == this;
}

void RecentTemplatesNotifier::onAuthChanged()
{
    if (!container_)
        return;
    const auth::AuthState next = container_->auth()->state();
    // Replaced before either branch acts, so each change is compared with the one just before it.
    const std::optional<auth::AuthState> previous = std::exchange(seenAuth_, next);
    // A new token while signed in counts like a sign-in. An authenticated state without a token
    // neither refreshes here nor clears below.
    if (signedIn(next) && (!previous || previous->token != next.token)) {
        refreshRecentTemplates();
        return;
    }
    if (previous && previous->status == auth::AuthStatus::Authenticated &&
        next.status != auth::AuthStatus::Authenticated)
        clear();
}

void RecentTemplatesNotifier::setRefreshing(bool on)
{
    if (refreshing_ == on)
        return;
    refreshing_ = on;
    emit refreshingChanged();
}

void RecentTemplatesNotifier::publish(QList<RecentTemplate> next)
{
    state_ = std::move(next);
    emit stateChanged();
}

void RecentTemplatesNotifier::clear()
{
    publish({});
}

Task<Done> RecentTemplatesNotifier::refreshRecentTemplates()
{
    // A call during a running refresh gets a completed task at once; it does not wait for that
    // refresh.
    if (refreshing_ || !container_)
        return Task<Done>::ready(Done {});
    // Set before the loader is called, so that a call made from a listener of refreshingChanged
    // returns at the guard above.
    setRefreshing(true);

    Promise<Done> finished;
    QPointer<RecentTemplatesNotifier> self(this);
    // Continued on the container, which outlives this holder, so that the
    // caller hears of the end even when the holder was discarded meanwhile.
    loader_().then(container_.data(), [self, finished](Result<QList<RecentTemplate>> r) {
        if (self) {
            if (self->isCurrent()) {
                if (r.ok()) {
                    QList<RecentTemplate> list = r.value();
                    RecentTemplate::sortNewestFirst(list);
                    self->publish(std::move(list));
                } else {
                    // A failure is only logged and state_ stays as it was. The text is escaped
                    // first because it can contain parts of a reply.
                    qCWarning(lcRecentTemplates).noquote()
                        << QStringLiteral("Refreshing the recent templates failed: ") +
                            QString::fromStdString(common::escapeForLog(r.error().logForm().toStdString()));
                }
            }
            // Reached after success, failure and a lost holder role alike; a flag left set would
            // block later refreshes.
            self->setRefreshing(false);
        }
        finished.resolve(Done {});
    });
    return finished.task();
}

QVariantList RecentTemplatesNotifier::items() const
{
    QVariantList list;
    list.reserve(state_.size());
    for (const RecentTemplate &r : state_) {
        QVariantMap entry = r.sessionTemplate.toVariantMap();
        // Replaces the entry from toVariantMap(), which is null for a template never started, with
        // the date that RecentTemplate carries.
        entry.insert(QStringLiteral("lastStarted"), r.lastStarted);
        list.append(entry);
    }
    return list;
}

} // namespace twk::sessions
