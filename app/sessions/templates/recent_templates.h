#pragma once

#include "async/task.h"
#include "auth/auth_state.h"
#include "templates/session_template.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

// Performs loadRecentTemplates; TemplateApi's by default.
using RecentTemplatesLoader = std::function<Task<QList<RecentTemplate>>()>;

// The recent templates, newest first, one holder per provider container
// (`container.read<RecentTemplatesNotifier>()`). Refreshed at creation when
// signed in, then on every sign-in or token change; emptied on sign-out.
// No screen shows the list; its refreshes keep the page-0 request going at
// the moments the start flows name.
class RecentTemplatesNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the provider container")
    Q_PROPERTY(QVariantList items READ items NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
public:
    explicit RecentTemplatesNotifier(root::ProviderContainer &container);

    const QList<RecentTemplate> &state() const { return state_; }
    bool refreshing() const { return refreshing_; }

    // Loads the list again unless a refresh is in flight. Completes when
    // done; never fails (a failure keeps the previous list).
    Task<Done> refreshRecentTemplates();
    // The sign-out: the empty list.
    void clear();

    // Replaces the loader (tests; the default is the container's TemplateApi).
    void setLoader(RecentTemplatesLoader loader) { loader_ = std::move(loader); }

    QVariantList items() const;
    int count() const { return int(state_.size()); }

signals:
    void stateChanged();
    void refreshingChanged();

private:
    bool isCurrent() const;
    void onAuthChanged();
    void setRefreshing(bool on);
    void publish(QList<RecentTemplate> next);

    QPointer<root::ProviderContainer> container_;
    RecentTemplatesLoader loader_;
    QList<RecentTemplate> state_;
    bool refreshing_ = false;
    // The last authentication state seen, to tell a sign-in and a sign-out apart.
    std::optional<auth::AuthState> seenAuth_;
};

} // namespace twk::sessions
