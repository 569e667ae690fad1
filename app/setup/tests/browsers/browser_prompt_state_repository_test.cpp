#include "browsers/browser_prompt_state_repository.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace twk::setup {
namespace {

using startup::PreferenceStore;

const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-20T12:00:00.250Z"), Qt::ISODateWithMs);

class BrowserPromptStateRepositoryTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("preferences.ini")); }
    BrowserPromptStateRepository repository() const
    {
        const QString file = path();
        return BrowserPromptStateRepository(
            [file] { return std::make_unique<PreferenceStore>(file); }, [] { return kNow; });
    }
    PreferenceStore store() const { return PreferenceStore(path()); }
    QTemporaryDir dir;
};

TEST_F(BrowserPromptStateRepositoryTest, OutcomesHaveTheirStoredWordsAndTextForms)
{
    struct Case {
        BrowserPromptOutcome outcome;
        const char *word;
        const char *text;
    };
    const Case cases[] {
        {BrowserPromptOutcome::shownNoBrowsers, "shown_no_browsers", "BrowserPromptOutcome.shownNoBrowsers"},
        {BrowserPromptOutcome::closed, "closed", "BrowserPromptOutcome.closed"},
        {BrowserPromptOutcome::refused, "refused", "BrowserPromptOutcome.refused"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(storedWord(c.outcome), c.word);
        EXPECT_EQ(textForm(c.outcome), c.text);
        EXPECT_EQ(outcomeFromStoredWord(c.word), c.outcome);
    }
}

TEST_F(BrowserPromptStateRepositoryTest, ReadMapsOnlyTheThreeWords)
{
    PreferenceStore s = store();
    s.setValue("browser_prompt_state.v1.a", "shown_no_browsers");
    s.setValue("browser_prompt_state.v1.b", "closed");
    s.setValue("browser_prompt_state.v1.c", "refused");
    s.setValue("browser_prompt_state.v1.d", "Closed");
    s.setValue("browser_prompt_state.v1.e", "");
    const BrowserPromptStateRepository repo = repository();
    EXPECT_EQ(repo.read("a"), BrowserPromptOutcome::shownNoBrowsers);
    EXPECT_EQ(repo.read("b"), BrowserPromptOutcome::closed);
    EXPECT_EQ(repo.read("c"), BrowserPromptOutcome::refused);
    EXPECT_EQ(repo.read("d"), std::nullopt);
    EXPECT_EQ(repo.read("e"), std::nullopt);
    EXPECT_EQ(repo.read("absent"), std::nullopt);
    // A store that cannot be opened reads as nothing remembered.
    EXPECT_EQ(BrowserPromptStateRepository(nullptr).read("b"), std::nullopt);
}

TEST_F(BrowserPromptStateRepositoryTest, WriteStampsInUtcAndStoresTheWord)
{
    ASSERT_TRUE(repository().writePromptOutcome("f-1", BrowserPromptOutcome::refused));
    EXPECT_EQ(store().getString("browser_prompt_state.v1.ts.f-1"), QStringLiteral("2026-03-20T12:00:00.250Z"));
    EXPECT_EQ(store().getString("browser_prompt_state.v1.f-1"), QStringLiteral("refused"));

    // A local clock is converted to UTC.
    const QString file = path();
    const BrowserPromptStateRepository local(
        [file] { return std::make_unique<PreferenceStore>(file); }, [] { return kNow.toOffsetFromUtc(2 * 3600); });
    ASSERT_TRUE(local.writePromptOutcome("f-2", BrowserPromptOutcome::closed));
    EXPECT_EQ(store().getString("browser_prompt_state.v1.ts.f-2"), QStringLiteral("2026-03-20T12:00:00.250Z"));
}

TEST_F(BrowserPromptStateRepositoryTest, AStoreThatCannotBeWrittenAnswersFalseAndPrunesNothing)
{
    EXPECT_FALSE(BrowserPromptStateRepository(nullptr).writePromptOutcome("f-1", BrowserPromptOutcome::closed));
    BrowserPromptStateRepository(nullptr).pruneBrowserPromptStates();
    // Its folder is a file: nothing can be saved there, whoever runs the test.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = dir.filePath("blocked/preferences.ini");
    const BrowserPromptStateRepository blocked([file] { return std::make_unique<PreferenceStore>(file); });
    EXPECT_FALSE(blocked.writePromptOutcome("f-1", BrowserPromptOutcome::closed));
    EXPECT_EQ(blocked.read("f-1"), std::nullopt);
}

TEST_F(BrowserPromptStateRepositoryTest, PruneKeepsTwoWeeksToTheMicrosecond)
{
    struct Case {
        const char *id;
        QVariant stamp; // invalid: no time-stamp key at all
        bool kept;
    };
    const Case cases[] {
        {"exactly-14-days", "2026-03-06T12:00:00.250000Z", true},
        {"14-days-and-1us", "2026-03-06T12:00:00.249999Z", false},
        {"14-days-and-1ms", "2026-03-06T12:00:00.249Z", false},
        {"a-day-old", "2026-03-19T12:00:00.000Z", true},
        {"with-offset", "2026-03-06T14:00:00.250+02:00", true}, // the same instant as exactly 14 days
        {"in-the-future", "2027-01-01T00:00:00Z", true},
        {"unparsable", "yesterday", false},
        {"impossible-date", "2026-02-30T10:00:00Z", false},
        {"empty-stamp", "", false},
        {"no-stamp", QVariant(), false},
    };
    {
        PreferenceStore s = store();
        for (const Case &c : cases) {
            s.setValue(QStringLiteral("browser_prompt_state.v1.") + c.id, "closed");
            if (c.stamp.isValid())
                s.setValue(QStringLiteral("browser_prompt_state.v1.ts.") + c.id, c.stamp);
        }
        s.setValue("browser_prompt_state.v1.ts.stamp-only", "2026-03-19T12:00:00Z");
        s.setValue("firefox_warning_mute.v1.ids", "x");
    }
    repository().pruneBrowserPromptStates();
    const PreferenceStore s = store();
    for (const Case &c : cases) {
        EXPECT_EQ(s.getString(QStringLiteral("browser_prompt_state.v1.") + c.id).has_value(), c.kept) << c.id;
        EXPECT_EQ(s.getString(QStringLiteral("browser_prompt_state.v1.ts.") + c.id).has_value(), c.kept) << c.id;
    }
    // A fresh time-stamp without an outcome stays; other keys are not touched.
    EXPECT_TRUE(s.getString("browser_prompt_state.v1.ts.stamp-only").has_value());
    EXPECT_TRUE(s.getString("firefox_warning_mute.v1.ids").has_value());
}

TEST_F(BrowserPromptStateRepositoryTest, AWrittenOutcomeSurvivesTheNextPrune)
{
    const BrowserPromptStateRepository repo = repository();
    ASSERT_TRUE(repo.writePromptOutcome("f-1", BrowserPromptOutcome::shownNoBrowsers));
    repo.pruneBrowserPromptStates();
    EXPECT_EQ(repo.read("f-1"), BrowserPromptOutcome::shownNoBrowsers);
}

TEST(IsoDateTimeMicrosecondsTest, ReadsTheFormsOfIso8601)
{
    const qint64 base = QDateTime::fromString("2026-03-06T12:00:00Z", Qt::ISODate).toSecsSinceEpoch() * 1000000;
    struct Case {
        const char *text;
        std::optional<qint64> micros;
    };
    const Case cases[] {
        {"2026-03-06T12:00:00Z", base},
        {"2026-03-06T12:00:00.000001Z", base + 1},
        {"2026-03-06T12:00:00.5Z", base + 500000},
        {"2026-03-06T12:00:00.1234567Z", base + 123456}, // digits past the microsecond are cut off
        {"2026-03-06 12:00:00Z", base},
        {"2026-03-06T13:30:00+01:30", base},
        {"2026-03-06T10:00:00-0200", base},
        {"2026-03-06T12:00Z", base},
        {"2026-13-06T12:00:00Z", std::nullopt},
        {"2026-03-06T25:00:00Z", std::nullopt},
        {"2026-03-06T12:00:00+25:00", std::nullopt},
        {"12:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isoDateTimeMicroseconds(c.text), c.micros) << c.text;
}

} // namespace
} // namespace twk::setup
