#include "settings/user_settings_repository.h"

#include "root/provider_container.h"

namespace twk::sessions {

namespace {

const QString kTable = QStringLiteral("user_settings");
// The table holds exactly this one row.
constexpr int kRowId = 1;

} // namespace

UserSettingsRepository::UserSettingsRepository(root::ProviderContainer &container)
    : QObject(&container)
    , database_(container.databaseOpener())
{ }

Task<UserSettings> UserSettingsRepository::load()
{
    auto rows = database_.get(this).andThen(this, [this](std::shared_ptr<db::AppDatabase> db) {
        Promise<db::Rows> found;
        db->rawQuery(QStringLiteral("SELECT * FROM user_settings WHERE id = ?"), {kRowId}, this, found.completion());
        return found.task();
    });
    return rows.andThen(this, [](const db::Rows &found) -> Result<UserSettings> {
        if (found.isEmpty())
            return Error::program(tr("UserSettings not found"));
        return UserSettings::fromRow(found.first());
    });
}

Task<Done> UserSettingsRepository::storeCancelHoldDuration(qint64 seconds)
{
    return storeColumn(QStringLiteral("cancel_hold_duration"), seconds);
}

Task<Done> UserSettingsRepository::storeShowMotivationalMessages(bool show)
{
    return storeColumn(QStringLiteral("show_motivational_messages"), show ? 1 : 0);
}

Task<Done> UserSettingsRepository::storeColumn(const QString &column, const QVariant &value)
{
    auto updated = database_.get(this).andThen(this, [this, column, value](std::shared_ptr<db::AppDatabase> db) {
        Promise<int> changed;
        db->update(kTable, {{column, value}}, QStringLiteral("id = ?"), {kRowId}, this, changed.completion());
        return changed.task();
    });
    // Without the row nothing was stored, which is no success.
    return updated.andThen(this, [](int changed) -> Result<Done> {
        if (changed == 0)
            return Error::program(tr("UserSettings not found"));
        return Done {};
    });
}

} // namespace twk::sessions
