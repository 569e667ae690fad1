#include "legal/licence_catalogue.h"

#include <gtest/gtest.h>

using namespace twk;
using namespace twk::legal;

namespace {

QStringList firstNames(const QList<LicenceEntry> &entries)
{
    QStringList names;
    for (const auto &e : entries)
        names << e.packages.first();
    return names;
}

} // namespace

TEST(LicenceCatalogue, ToolkitFirstThenByCharacterCode)
{
    const QList<LicenceRecord> records = {
        {{"zlib"}, {"Z"}},
        {{"boost"}, {"b"}},
        {{"Boost"}, {"B"}},
        {{kToolkitPackage, "Qt Quick"}, {"toolkit"}},
        {{"Abseil"}, {"A"}},
    };
    const auto entries = LicenceCatalogue::toEntries(records);
    // Upper case sorts before lower case in character-code order.
    EXPECT_EQ(firstNames(entries), (QStringList {kToolkitPackage, "Abseil", "Boost", "boost", "zlib"}));
}

TEST(LicenceCatalogue, SkipsNamelessRecordsAndJoinsParagraphs)
{
    const QList<LicenceRecord> records = {
        {{}, {"orphan text"}},
        {{"Outfit", "Outfit Italic"}, {"First.", "Second.", "Third."}},
        {{"Empty"}, {}},
    };
    const auto entries = LicenceCatalogue::toEntries(records);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], (LicenceEntry {{"Empty"}, ""}));
    EXPECT_EQ(entries[1], (LicenceEntry {{"Outfit", "Outfit Italic"}, "First.\n\nSecond.\n\nThird."}));
}

TEST(LicenceCatalogue, AReadFailureIsPassedOn)
{
    LicenceCatalogue catalogue([] { return Result<QList<LicenceRecord>>(Error::system("registry gone")); });
    const auto result = catalogue.entries();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), Error::system("registry gone"));
}

TEST(LicenceCatalogue, BuiltInRegistryNamesOurComponents)
{
    twk::legal::registerAppLicences();
    const auto result = LicenceCatalogue().entries();
    ASSERT_TRUE(result.ok());
    const QStringList names = firstNames(result.value());
    EXPECT_EQ(names.first(), kToolkitPackage);
    for (const char *name : {"Boost", "OpenSSL", "nlohmann-json", "SQLite", "GoogleTest", "Outfit", "Material Icons"})
        EXPECT_TRUE(names.contains(name)) << name;
    for (const auto &entry : result.value())
        EXPECT_FALSE(entry.text.isEmpty()) << entry.packages.first().toStdString();
}

// The toolkit's entry names the toolkit alone; its text is the shipped asset,
// or a note in its place when the asset cannot be read.
TEST(AppLicence, ToolkitEntryFromItsAssetOrTheFallback)
{
    const LicenceRecord shipped = twk::legal::collectAppLicence();
    EXPECT_EQ(shipped.packages, QStringList {kToolkitPackage});
    ASSERT_GT(shipped.paragraphs.size(), 3);
    EXPECT_TRUE(shipped.paragraphs.first().startsWith("Qt 6 is used under the GNU Lesser General Public License"));
    for (const QString &paragraph : shipped.paragraphs)
        EXPECT_FALSE(paragraph.contains("\n\n")) << paragraph.toStdString();

    const LicenceRecord missing = twk::legal::collectAppLicence(":/no/such/licence.txt");
    EXPECT_EQ(missing.packages, QStringList {kToolkitPackage});
    EXPECT_EQ(missing.paragraphs, QStringList {"License text for Qt could not be loaded."});
}

TEST(AppLicence, RegisteredOnceHowEverOftenStartUpRuns)
{
    twk::legal::registerAppLicences();
    twk::legal::registerAppLicences();
    const auto result = LicenceCatalogue().entries();
    ASSERT_TRUE(result.ok());
    const auto toolkit = std::count_if(result.value().begin(), result.value().end(),
        [](const LicenceEntry &e) { return e.packages.contains(kToolkitPackage); });
    EXPECT_EQ(toolkit, 1);
    EXPECT_EQ(result.value().first().packages, QStringList {kToolkitPackage});
}
