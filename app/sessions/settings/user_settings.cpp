/*
 * Builds UserSettings from a database row, checking column types first because
 * QVariant::toLongLong() turns unreadable text into 0.
 */
#include "settings/user_settings.h"

#include <QCoreApplication>

namespace twk::sessions {

namespace {

bool isInteger(const QVariant &v)
{
    // Goes by the held type, so the text "30" is refused even though it would convert.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

Error badColumn(const char *column)
{
    return Error::program(
        QCoreApplication::translate("twk::sessions::UserSettings", "UserSettings: %1 is not an integer")
            .arg(QLatin1String(column)));
}

} // namespace

Result<UserSettings> UserSettings::fromRow(const db::Row &row)
{
    const QVariant hold = row.value(QStringLiteral("cancel_hold_duration"));
    if (!isInteger(hold))
        return badColumn("cancel_hold_duration");
    const QVariant show = row.value(QStringLiteral("show_motivational_messages"));
    if (!show.isNull() && !isInteger(show))
        return badColumn("show_motivational_messages");
    // Null is tested first, since it would convert to 0 and read as false.
    return UserSettings {hold.toLongLong(), show.isNull() || show.toLongLong() == 1};
}

} // namespace twk::sessions
