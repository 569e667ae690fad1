/*
 * Checks the step that runs at startup after an update, and the preference store it relies on. The
 * step compares a stored target version with the running build, logs what it finds, and clears the
 * stored key when the two match. Each case gets a new store file, so no key carries over.
 */
#include "startup/post_update_setup.h"
#include "startup/preference_store.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace twk::startup;

TEST(PostUpdateSetup, Table)
{
    // The running build is 7. A stored 7 runs the setup and removes the key; a stored 6 gets one
    // log line and stays in the store.
    struct Case {
        const char *name;
        std::optional<QString> stored;
        QStringList lines;
        bool keyRemains;
    } cases[] = {
        {"absent", std::nullopt, {"currentVersion: 7, targetVersion: null"}, false},
        {"this build", QStringLiteral("7"),
            {"currentVersion: 7, targetVersion: 7", "Update Logic: Successfully landed on 7. Running setup...",
                "Update Logic: Setup complete and flag cleared."},
            false},
        {"older build", QStringLiteral("6"), {"currentVersion: 7, targetVersion: 6"}, true},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        PreferenceStore store(dir.filePath("prefs.ini"));
        if (c.stored)
            store.setValue(PostUpdateSetup::kPendingKey, *c.stored);
        QStringList lines;
        bool finished = false;
        QObject context;
        // The log function and the callback write to locals of this loop pass, so the pass must
        // not end before the callback has run.
        PostUpdateSetup step {&store, "7", std::chrono::milliseconds(0), [&](const QString &l) { lines << l; }};
        step.run(&context, [&] { finished = true; });
        ASSERT_TRUE(twk::test::waitUntil([&] { return finished; })) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(store.getString(PostUpdateSetup::kPendingKey).has_value(), c.keyRemains) << c.name;
    }
}

TEST(PreferenceStore, KeysLiveUnderThePrefix)
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.ini"));
    ASSERT_TRUE(store.setValue("setup_required", true));
    // A second view of the same file, without the store, shows the full key with its prefix;
    // keys() returns the name with the prefix taken off.
    QSettings raw(dir.filePath("prefs.ini"), QSettings::IniFormat);
    EXPECT_TRUE(raw.value(PreferenceStore::kKeyPrefix + "setup_required").toBool());
    EXPECT_EQ(store.keys(), QStringList {"setup_required"});
}
