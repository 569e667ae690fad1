#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace twk::startup {

// The key-value preference store: one file shared with the host, every key kept
// under one fixed prefix.
class PreferenceStore {
public:
    static inline const QString kKeyPrefix = QStringLiteral("tarnwick.");

    explicit PreferenceStore(const QString &path);

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    // A single text reads as a list of one.
    std::optional<QStringList> getStringList(const QString &key) const;
    QStringList keys() const; // without the prefix
    bool setValue(const QString &key, const QVariant &value);
    // False when the file could not be written.
    bool remove(const QString &key);

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace twk::startup
