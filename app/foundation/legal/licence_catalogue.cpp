#include "legal/licence_catalogue.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace twk::legal {

namespace {

struct BuiltInNotice {
    const char *package;
    QList<const char *> paragraphs; // marked for translation, translated when shown
};

const QList<BuiltInNotice> &builtInNotices()
{
    static const QList<BuiltInNotice> notices = {
        {"Boost",
            {QT_TRANSLATE_NOOP(
                 "twk::legal::LicenceCatalogue", "Boost is used under the Boost Software License, version 1.0."),
                QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue",
                    "The licence text is available at https://www.boost.org/LICENSE_1_0.txt.")}},
        {"OpenSSL",
            {QT_TRANSLATE_NOOP(
                 "twk::legal::LicenceCatalogue", "OpenSSL is used under the Apache License, version 2.0."),
                QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue", "Copyright (c) The OpenSSL Project Authors."),
                QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue",
                    "The licence text is available at https://www.apache.org/licenses/LICENSE-2.0.")}},
        {"nlohmann-json",
            {QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue", "JSON for Modern C++ is used under the MIT License."),
                QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue", "Copyright (c) Niels Lohmann.")}},
        {"SQLite",
            {QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue", "SQLite is in the public domain."),
                QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue", "See https://www.sqlite.org/copyright.html.")}},
        {"GoogleTest",
            {QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue",
                 "GoogleTest is used under the BSD 3-Clause License, for the tests only; it is not part "
                 "of the shipped application."),
                QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue", "Copyright (c) Google Inc.")}},
        {"Outfit",
            {QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue",
                 "The Outfit font is used under the SIL Open Font License, version 1.1."),
                QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue", "Copyright (c) The Outfit Project Authors."),
                QT_TRANSLATE_NOOP(
                    "twk::legal::LicenceCatalogue", "The licence text is available at https://openfontlicense.org.")}},
        {"Material Icons",
            {QT_TRANSLATE_NOOP(
                 "twk::legal::LicenceCatalogue", "Material Icons are used under the Apache License, version 2.0."),
                QT_TRANSLATE_NOOP("twk::legal::LicenceCatalogue", "Copyright (c) Google LLC.")}},
    };
    return notices;
}

} // namespace

QList<LicenceRecord> LicenceRegistry::builtIn()
{
    QList<LicenceRecord> records;
    for (const BuiltInNotice &notice : builtInNotices()) {
        QStringList paragraphs;
        for (const char *paragraph : notice.paragraphs)
            paragraphs.append(QCoreApplication::translate("twk::legal::LicenceCatalogue", paragraph));
        records.append({{QString::fromLatin1(notice.package)}, paragraphs});
    }
    return records;
}

namespace {

QList<LicenceCollector> &collectors()
{
    static QList<LicenceCollector> list;
    return list;
}

} // namespace

void LicenceRegistry::addCollector(LicenceCollector collector)
{
    collectors().append(std::move(collector));
}

QList<LicenceRecord> LicenceRegistry::records()
{
    QList<LicenceRecord> out;
    for (const LicenceCollector &collect : collectors())
        out += collect();
    return out + builtIn();
}

LicenceRecord collectAppLicence(const QString &assetPath)
{
    QFile file(assetPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {{kToolkitPackage},
            {QCoreApplication::translate("twk::legal::LicenceCatalogue", "License text for %1 could not be loaded.")
                    .arg(kToolkitPackage)}};
    }
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression blankLine(QStringLiteral("\\n[ \\t]*\\n"));
    QStringList paragraphs;
    // Leading spaces stay: the licence's headings are centred with them.
    for (QString paragraph : text.split(blankLine, Qt::SkipEmptyParts)) {
        while (paragraph.startsWith(QLatin1Char('\n')))
            paragraph.remove(0, 1);
        while (!paragraph.isEmpty() && paragraph.back().isSpace())
            paragraph.chop(1);
        if (!paragraph.trimmed().isEmpty())
            paragraphs << paragraph;
    }
    return {{kToolkitPackage}, paragraphs};
}

QList<LicenceRecord> collectAppLicences()
{
    return {collectAppLicence()};
}

void registerAppLicences()
{
    static const bool registered = [] {
        LicenceRegistry::addCollector(&collectAppLicences);
        return true;
    }();
    Q_UNUSED(registered);
}

LicenceCatalogue::LicenceCatalogue(LicenceReader reader)
    : reader_(std::move(reader))
{
    if (!reader_)
        reader_ = [] { return Result<QList<LicenceRecord>>(LicenceRegistry::records()); };
}

QList<LicenceEntry> LicenceCatalogue::toEntries(const QList<LicenceRecord> &records)
{
    QList<LicenceEntry> entries;
    for (const LicenceRecord &record : records) {
        if (record.packages.isEmpty())
            continue;
        entries.append({record.packages, record.paragraphs.join(QStringLiteral("\n\n"))});
    }
    const auto rank = [](const LicenceEntry &e) { return e.packages.first() == kToolkitPackage ? 0 : 1; };
    std::stable_sort(entries.begin(), entries.end(), [&](const LicenceEntry &a, const LicenceEntry &b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        // Character-code order, not the locale's.
        return QString::compare(a.packages.first(), b.packages.first(), Qt::CaseSensitive) < 0;
    });
    return entries;
}

Result<QList<LicenceEntry>> LicenceCatalogue::entries() const
{
    Result<QList<LicenceRecord>> records = reader_();
    if (!records.ok())
        return records.error();
    return toEntries(records.value());
}

} // namespace twk::legal
