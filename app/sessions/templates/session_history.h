#pragma once

#include "async/task.h"
#include "templates/focus_duration.h"
#include "templates/session_template.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

// The session history: the templates of the pages received so far.
struct SessionHistoryState {
    // In the server's order, pages appended.
    QList<SessionTemplate> items;
    // A page request is in flight.
    bool isLoading = false;
    // The last page received was full.
    bool hasMore = true;
    // The next page to request, from 0.
    int page = 0;
    // The text form of the last page failure.
    std::optional<QString> error;

    // The fields a copy names; `error` does not carry over: a copy that does
    // not name it has none.
    struct Changes {
        std::optional<QList<SessionTemplate>> items = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<bool> hasMore = std::nullopt;
        std::optional<int> page = std::nullopt;
        std::optional<QString> error = std::nullopt;
    };
    SessionHistoryState copyWith(Changes changes) const;
    // An unchanged copy (which clears `error`).
    SessionHistoryState copyWith() const;

    bool operator==(const SessionHistoryState &) const = default;
};

// The holder of the session history, one per provider container:
// `container.read<SessionHistoryNotifier>()` makes it (and asks for page 0 at
// once); `container.invalidate<SessionHistoryNotifier>()` discards it, and a
// page that arrives for a discarded holder changes nothing.
class SessionHistoryNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the provider container")
    Q_PROPERTY(QVariantList items READ items NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(int page READ page NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
public:
    // After a duration change the state is published once more this much later.
    static constexpr int kRepublishDelayMs = 3000;

    explicit SessionHistoryNotifier(root::ProviderContainer &container);

    const SessionHistoryState &state() const { return state_; }

    // The next page, unless one is in flight or the last was not full.
    // Completes when done; never fails (a failure goes to `error`).
    Task<Done> fetchNextPage();
    // After a successful re-time: every item with this id takes the duration.
    void applyTemplateDuration(const QString &templateId, const FocusDuration &duration);
    // After a successful deletion: every item with this id goes.
    void removeTemplate(const QString &templateId);

    // For QML: what the list calls when scrolled near its end.
    Q_INVOKABLE void loadMore() { fetchNextPage(); }

    QVariantList items() const;
    int count() const { return int(state_.items.size()); }
    bool isLoading() const { return state_.isLoading; }
    bool hasMore() const { return state_.hasMore; }
    int page() const { return state_.page; }
    bool hasError() const { return state_.error.has_value(); }
    QString errorText() const { return state_.error.value_or(QString()); }

signals:
    // Every publication, also of an unchanged state.
    void stateChanged();

private:
    // Still the container's holder (not invalidated since).
    bool isCurrent() const;
    void publish(SessionHistoryState next);

    QPointer<root::ProviderContainer> container_;
    SessionHistoryState state_;
};

} // namespace twk::sessions
