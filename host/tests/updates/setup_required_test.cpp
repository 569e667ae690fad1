/*
 * Checks how a feed property is read as yes or no, and how a yes reaches the preference file that
 * the application reads. The first test covers the reading alone. The others call
 * recordSetupRequired on a temporary file and look at its return value, its log lines and the
 * stored key, both raw and through PreferenceStore.
 */
#include "platform/updates/setup_required.h"

#include "startup/preference_store.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

using namespace twk::host::updates;

TEST(SetupRequired, ParseBooleanTruthTable)
{
    struct Case {
        QVariant value;
        bool expected;
    };
    // Text is trimmed and compared without regard to case, and "y" is not enough. Numbers are true
    // unless zero, so -2 and 2.5 count. A list or map is false even when it holds a true value,
    // and so is an invalid variant.
    const std::vector<Case> cases = {
        {true, true},
        {false, false},
        {"true", true},
        {"Yes", true},
        {" yEs \n", true},
        {"\tTRUE\r\n", true},
        {"1", true},
        {"no", false},
        {"", false},
        {"0", false},
        {"y", false},
        {1, true},
        {0, false},
        {-2, true},
        {2.5, true},
        {0.0, false},
        {QVariant(qlonglong(0)), false},
        {QVariantList {true}, false},
        {QVariantMap {{"a", true}}, false},
        {QVariant(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseBoolean(c.value), c.expected) << c.value.toString().toStdString() << " " << c.value.typeName();
}

TEST(SetupRequired, WritesTheFlagUnderAppsPrefixOnlyWhenTrue)
{
    struct Case {
        QVariantMap properties;
        bool written;
        QStringList lines;
    };
    const QString setLine = "[Updater] Set-up-required flag set to TRUE for the next launch";
    const std::vector<Case> cases = {
        {{{"setup_required", " Yes\n"}}, true, {"Before update install, we received isSetupRequired:true", setLine}},
        {{{"setup_required", 1}}, true, {"Before update install, we received isSetupRequired:true", setLine}},
        {{{"setup_required", "no"}}, false, {"Before update install, we received isSetupRequired:false"}},
        {{{"setup_required", QVariantList {}}}, false, {"Before update install, we received isSetupRequired:false"}},
        {{{"other", true}}, false, {}},
        {{}, false, {}},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        QStringList lines;
        // The return value is true in the cases that write nothing as well: it reports that
        // nothing failed, not that the flag was set.
        EXPECT_TRUE(recordSetupRequired(c.properties, path, [&](const QString &l) { lines << l; }));
        // A property that is present is logged whatever its value, and the second line follows
        // only for a true one. A missing property logs nothing.
        EXPECT_EQ(lines, c.lines);
        QSettings raw(path, QSettings::IniFormat);
        // Asking for the key itself tells an unwritten flag from one stored as false, which
        // reading the value would not.
        EXPECT_EQ(raw.contains(twk::startup::PreferenceStore::kKeyPrefix + "setup_required"), c.written);
        if (c.written) {
            EXPECT_EQ(raw.value("tarnwick.setup_required").toBool(), true);
            // App reads it back through its own store.
            EXPECT_EQ(twk::startup::PreferenceStore(path).getBool("setup_required"), std::optional<bool>(true));
        }
    }
}

TEST(SetupRequired, KeepsAppsOtherPreferences)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.ini");
    // The store is a temporary and is gone before the flag is written, so "theme" has to survive
    // in the file and not in a shared object.
    ASSERT_TRUE(twk::startup::PreferenceStore(path).setValue("theme", "dark"));
    EXPECT_TRUE(recordSetupRequired({{"setup_required", true}}, path, [](const QString &) {}));
    twk::startup::PreferenceStore store(path);
    EXPECT_EQ(store.getString("theme"), std::optional<QString>("dark"));
    EXPECT_EQ(store.getBool("setup_required"), std::optional<bool>(true));
}
