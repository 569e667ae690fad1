#pragma once

#include "async/task.h"
#include "database/database_handle.h"
#include "settings/user_settings.h"

#include <QObject>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

// Reads and writes the settings row (id 1) of `user_settings`. Read from the
// provider container: `container.read<UserSettingsRepository>()`.
class UserSettingsRepository : public QObject {
    Q_OBJECT
public:
    explicit UserSettingsRepository(root::ProviderContainer &container);

    // Fails with "UserSettings not found" when the row is missing.
    Task<UserSettings> load();
    // Each stores one column; a missing row fails as load() does.
    Task<Done> storeCancelHoldDuration(qint64 seconds);
    Task<Done> storeShowMotivationalMessages(bool show);

private:
    Task<Done> storeColumn(const QString &column, const QVariant &value);

    db::DatabaseHandle database_;
};

} // namespace twk::sessions
