#include "startup/preference_store.h"

namespace twk::startup {

PreferenceStore::PreferenceStore(const QString &path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat))
{ }

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    const QVariant v = settings_->value(kKeyPrefix + key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    const QVariant v = settings_->value(kKeyPrefix + key);
    if (!v.isValid())
        return std::nullopt;
    return v.toBool();
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    const QVariant v = settings_->value(kKeyPrefix + key);
    if (!v.isValid())
        return std::nullopt;
    return v.toStringList();
}

QStringList PreferenceStore::keys() const
{
    QStringList out;
    const auto all = settings_->allKeys();
    for (const QString &k : all) {
        if (k.startsWith(kKeyPrefix))
            out << k.mid(kKeyPrefix.size());
    }
    return out;
}

bool PreferenceStore::setValue(const QString &key, const QVariant &value)
{
    settings_->setValue(kKeyPrefix + key, value);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

bool PreferenceStore::remove(const QString &key)
{
    settings_->remove(kKeyPrefix + key);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

} // namespace twk::startup
