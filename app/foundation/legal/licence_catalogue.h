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

// The licence registry: the components the application is built from.
class LicenceRegistry {
public:
    static const QList<LicenceRecord> &builtIn();
};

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
