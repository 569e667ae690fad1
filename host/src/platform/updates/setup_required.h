#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace twk::host::updates {

// Bool as itself; text trimmed and lower-cased is true for "true", "yes", "1";
// a number is true when not zero; anything else is false.
bool parseBoolean(const QVariant &value);

// Before an update installs: when its properties carry "setup_required" and it
// reads as true, writes Bool true under App's key prefix + "setup_required" into
// the shared preference file and syncs. Returns false only when that write failed.
bool recordSetupRequired(
    const QVariantMap &properties, const QString &preferencesPath, const std::function<void(const QString &)> &log);

} // namespace twk::host::updates
