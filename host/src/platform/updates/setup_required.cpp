/*
 * Carries an update's "setup_required" property over to the next launch by writing it to the
 * preference file before the install. The property's value is first read leniently as a boolean,
 * and the result tells the caller whether the install may go on.
 */
#include "platform/updates/setup_required.h"

#include "startup/preference_store.h"

namespace twk::host::updates {

bool parseBoolean(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        const QString t = value.toString().trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("1");
    }
    // The feed parser yields LongLong and Double for typed numbers, so an integer 0 is false and a
    // real 0.5 is true.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0.0;
    default:
        return false;
    }
}

bool recordSetupRequired(
    const QVariantMap &properties, const QString &preferencesPath, const std::function<void(const QString &)> &log)
{
    const auto it = properties.constFind(QStringLiteral("setup_required"));
    if (it == properties.constEnd())
        return true;
    // A false value writes nothing, so a flag already stored stays as it is.
    const bool required = parseBoolean(*it);
    log(QStringLiteral("Before update install, we received isSetupRequired:") + (required ? "true" : "false"));
    if (!required)
        return true;
    // PreferenceStore puts App's prefix before the key and syncs the file.
    startup::PreferenceStore store(preferencesPath);
    if (!store.setValue(QStringLiteral("setup_required"), true)) {
        log(QStringLiteral("[Updater] Could not write the set-up-required flag to ") + preferencesPath);
        return false;
    }
    log(QStringLiteral("[Updater] Set-up-required flag set to TRUE for the next launch"));
    return true;
}

} // namespace twk::host::updates
