#pragma once

#include "async/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace twk::legal {

// One licence as the dialog lists it: the packages it covers (the first name
// decides the order) and its paragraphs joined with a blank line.
struct LicenceEntry {
    QStringList packages;
    QString text;
    bool operator==(const LicenceEntry &) const = default;
};

// A registered licence: package names and paragraphs.
struct LicenceRecord {
    QStringList packages;
    QStringList paragraphs;
};

// The toolkit's own package name; its entry is listed first.
inline const QString kToolkitPackage = QStringLiteral("Qt");
// The toolkit's licence text, an asset of the foundation's resources.
inline const QString kToolkitLicenceAsset = QStringLiteral(":/qt/qml/Tarnwick/Foundation/assets/legal/qt-license.txt");

// Yields licence records when the registry is read.
using LicenceCollector = std::function<QList<LicenceRecord>()>;

// The licence registry: the components the application is built from. The
// toolkit's own entry comes from the collector start-up registers
// (registerAppLicences); the others are listed here.
class LicenceRegistry {
public:
    // Translated for the current language each time.
    static QList<LicenceRecord> builtIn();
    static void addCollector(LicenceCollector collector);
    // Every collector's records, then the built-in ones.
    static QList<LicenceRecord> records();
};

// The toolkit's one entry: its name alone, and the asset's text split into
// paragraphs at blank lines, or "License text for Qt could not be loaded."
// when the asset cannot be read.
LicenceRecord collectAppLicence(const QString &assetPath = kToolkitLicenceAsset);
QList<LicenceRecord> collectAppLicences();
// Adds collectAppLicences to the registry; once per process, however often called.
void registerAppLicences();

// Reads every record of a registry, or fails.
using LicenceReader = std::function<Result<QList<LicenceRecord>>()>;

// Turns the registry's records into the sorted list the dialog shows.
class LicenceCatalogue {
public:
    explicit LicenceCatalogue(LicenceReader reader = {});

    Result<QList<LicenceEntry>> entries() const;

    static QList<LicenceEntry> toEntries(const QList<LicenceRecord> &records);

private:
    LicenceReader reader_;
};

} // namespace twk::legal
