#pragma once

#include "async/shared_outcome.h"
#include "async/task.h"
#include "motivation/motivation_message.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

// motivationMessageProvider, a family keyed by template identifier: the first
// read of a template takes a message out of the cache (nextMotivationMessage)
// and every later read gives that same outcome until the template is
// invalidated; the next read then takes the next message. Read from the
// provider container: `container.read<MotivationMessageProvider>()`.
class MotivationMessageProvider : public QObject {
    Q_OBJECT
public:
    using Value = std::optional<MotivationMessage>;

    explicit MotivationMessageProvider(root::ProviderContainer &container);

    Task<Value> read(const QString &templateId);
    // A read still under way finishes for those who wait for it.
    void invalidate(const QString &templateId) { entries_.remove(templateId); }

private:
    root::ProviderContainer &container_;
    QHash<QString, std::shared_ptr<SharedOutcome<Value>>> entries_;
};

} // namespace twk::sessions
