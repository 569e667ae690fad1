#include "gecko/browser_warnings_summary.h"
#include "gecko/firefox_warning_mute_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace twk::setup {
namespace {

using startup::PreferenceStore;

FirefoxInstallation browser(const QString &id, FirefoxVariant variant = FirefoxVariant::firefox)
{
    return FirefoxInstallation {id, QString(), "/opt/" + id, std::nullopt, variant};
}

template<class T> T done(Task<T> task)
{
    const auto out = test::outcome(std::move(task));
    EXPECT_TRUE(out && out->ok());
    return out && out->ok() ? out->value() : T();
}

// A mute store on a preferences file of its own; counts how often it opens it.
class MuteStore : public ::testing::Test {
protected:
    PreferenceStore file() const { return PreferenceStore(path); }
    std::optional<QStringList> stored() const { return file().getStringList(FirefoxWarningMuteStore::kKey); }
    bool written() const { return file().keys().contains(FirefoxWarningMuteStore::kKey); }

    QTemporaryDir dir;
    QString path = dir.filePath("preferences.ini");
    int opened = 0;
    FirefoxWarningMuteStore store {[this]() {
        ++opened;
        return std::make_unique<PreferenceStore>(path);
    }};
};

TEST_F(MuteStore, MutingKeepsTheFirstOrderWithoutRepeats)
{
    EXPECT_TRUE(done(store.muteFirefoxIds({"b", "a", "b"})));
    EXPECT_TRUE(done(store.muteFirefoxIds({"c", "a"})));
    EXPECT_EQ(stored(), QStringList({"b", "a", "c"}));
    EXPECT_EQ(done(store.loadMutedFirefoxIds()), QSet<QString>({"a", "b", "c"}));

    // A fresh store object reads the same file: nothing was kept in memory.
    FirefoxWarningMuteStore other([this] { return std::make_unique<PreferenceStore>(path); });
    EXPECT_EQ(done(other.loadMutedFirefoxIds()), QSet<QString>({"a", "b", "c"}));
}

TEST_F(MuteStore, NothingToDoWritesNothing)
{
    EXPECT_TRUE(done(store.muteFirefoxIds({})));
    EXPECT_TRUE(done(store.unmuteFirefoxIds({})));
    EXPECT_EQ(opened, 0) << "an empty list does not touch the store";
    EXPECT_TRUE(done(store.unmuteFirefoxId("absent")));
    EXPECT_FALSE(written()) << "unmuting an id that is not stored writes nothing";
    EXPECT_TRUE(done(store.loadMutedFirefoxIds()).isEmpty());
}

TEST_F(MuteStore, TheKeyGoesWithTheLastId)
{
    ASSERT_TRUE(done(store.muteFirefoxIds({"a", "b", "c"})));
    EXPECT_TRUE(done(store.unmuteFirefoxId("b")));
    EXPECT_EQ(stored(), QStringList({"a", "c"}));
    EXPECT_TRUE(done(store.unmuteFirefoxIds({"c", "gone"})));
    EXPECT_EQ(stored(), QStringList({"a"}));
    EXPECT_TRUE(done(store.unmuteFirefoxId("a")));
    EXPECT_FALSE(written()) << "absent, not an empty list";
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(MuteStore, AStoreThatCannotBeOpenedOrWrittenAnswersFalseAndReadsEmpty)
{
    FirefoxWarningMuteStore closed([] { return std::unique_ptr<PreferenceStore>(); });
    EXPECT_FALSE(done(closed.muteFirefoxIds({"a"})));
    EXPECT_FALSE(done(closed.unmuteFirefoxIds({"a"})));
    EXPECT_TRUE(done(closed.loadMutedFirefoxIds()).isEmpty());

    // A preferences path below a file: nothing can ever be written there.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = dir.filePath("blocker/preferences.ini");
    FirefoxWarningMuteStore readOnly([unwritable] { return std::make_unique<PreferenceStore>(unwritable); });
    EXPECT_FALSE(done(readOnly.muteFirefoxIds({"a"})));
}

TEST_F(MuteStore, FilterLeavesOutTheMutedInTheirOrder)
{
    EXPECT_TRUE(done(store.filterMutedInstallations({})).isEmpty());
    EXPECT_EQ(opened, 0) << "an empty input does not read the store";

    const FirefoxInstallations all {browser("a"), browser("b"), browser("c"), browser("a")};
    EXPECT_EQ(done(store.filterMutedInstallations(all)), all) << "none muted: the input as it is";
    ASSERT_TRUE(done(store.muteFirefoxIds({"a"})));
    EXPECT_EQ(done(store.filterMutedInstallations(all)), FirefoxInstallations({browser("b"), browser("c")}));
}

TEST(BrowserWarningsCount, CountsDistinctIdsAndStaleMutes)
{
    struct Case {
        const char *what;
        FirefoxInstallations detected;
        QSet<QString> muted;
        BrowserWarningsSummary expected;
        QStringList stale;
    };
    const Case cases[] = {
        {"nothing", {}, {}, {0, 0, 0}, {}},
        {"one Firefox muted, one LibreWolf warned",
            {browser("org.mozilla.firefox"), browser("io.gitlab.librewolf", FirefoxVariant::librewolf)},
            {"org.mozilla.firefox"}, {1, 1, 0}, {}},
        {"one id at two paths counts once", {browser("f"), FirefoxInstallation {"f", "", "/other", {}, {}}}, {},
            {1, 0, 0}, {}},
        {"only stale ids", {}, {"x", "w"}, {0, 0, 2}, {"w", "x"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(countBrowserWarnings(c.detected, c.muted), c.expected) << c.what;
        EXPECT_EQ(staleMutedIds(c.detected, c.muted), c.stale) << c.what;
    }
}

} // namespace
} // namespace twk::setup
