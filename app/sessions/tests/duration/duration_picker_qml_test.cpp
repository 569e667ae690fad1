/*
 * Drives the duration picker in a QML harness page through mouse clicks and key presses, then
 * compares what the fields show with what the page last reported. Each test gets a freshly loaded
 * page, whose "last" map and "reports" counter are the only view of the picker's output. Steps
 * within a test build on each other: the hours typed early on are still part of the totals checked
 * later.
 */
#include "support/qml_harness.h"
#include "support/test_support.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using twk::test::clickItem;
using twk::test::findItem;
using twk::test::QmlHarness;
using twk::test::waitUntil;

// QTest types strings into widgets only.
void typeText(QWindow *window, const char *text)
{
    for (const char *c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

const QUrl kHarness = QUrl::fromLocalFile(QStringLiteral(TWK_SESSIONS_TEST_QML_DIR "/DurationPickerHarness.qml"));

// The picker as a user meets it: clicks and keys only.
class DurationPickerQmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so the tests use root, hours
        // and minutes without null checks.
        ASSERT_TRUE(h.showActive(kHarness)) << h.problems().join('\n').toStdString();
        root = h.view->rootObject();
        hours = findItem(root, "durationHoursInput");
        minutes = findItem(root, "durationMinutesInput");
        ASSERT_TRUE(hours && minutes);
    }
    // Joins the raw field texts, so a half-edited field shows unpadded, as in "7:30".
    QString shown() const { return hours->property("text").toString() + ":" + minutes->property("text").toString(); }
    // Reads 0 when "last" holds no minutes, just as the unlimited flag reads false, so neither
    // default proves that a report arrived.
    int reportedMinutes() const { return root->property("last").toMap().value("minutes").toInt(); }
    bool reportedUnlimited() const { return root->property("last").toMap().value("unlimited").toBool(); }
    QQuickItem *item(const char *name) const { return findItem(root, name); }

    // Owns the view whose item tree the three pointers below point into; they are valid only while
    // it lives.
    QmlHarness h;
    QQuickItem *root = nullptr;
    QQuickItem *hours = nullptr;
    QQuickItem *minutes = nullptr;
};

TEST_F(DurationPickerQmlTest, TypingReportsAtOnceAndLeavingPadsTheField)
{
    EXPECT_EQ(shown(), QStringLiteral("01:30"));
    // Loading the page with its initial 90 minutes must not count as a report.
    EXPECT_EQ(root->property("reports").toInt(), 0);
    EXPECT_FALSE(item("durationPreset2")->property("selected").toBool());

    // A click selects the whole field, so the digit replaces "01".
    clickItem(*h.view, hours);
    ASSERT_TRUE(hours->hasActiveFocus());
    QTest::keyClick(h.view.get(), Qt::Key_7);
    EXPECT_EQ(hours->property("text").toString(), QStringLiteral("7"));
    // The untouched minutes field still counts: 7 * 60 + 30 = 450, reported before the hours field
    // is padded.
    EXPECT_EQ(reportedMinutes(), 7 * 60 + 30);
    clickItem(*h.view, item("elsewhere"));
    EXPECT_EQ(shown(), QStringLiteral("07:30"));

    // Enter in hours goes on to minutes; 75 there becomes 59, selected.
    clickItem(*h.view, hours);
    QTest::keyClick(h.view.get(), Qt::Key_Return);
    ASSERT_TRUE(minutes->hasActiveFocus());
    typeText(h.view.get(), "75");
    // The report is already limited to 479 minutes right after the keys, while the field's text is
    // given time to change from 75 to 59.
    EXPECT_EQ(reportedMinutes(), 7 * 60 + 59);
    ASSERT_TRUE(waitUntil([&] { return minutes->property("text").toString() == QLatin1String("59"); }));
    EXPECT_EQ(minutes->property("selectedText").toString(), QStringLiteral("59"));
    // Letters are refused; Enter in minutes leaves the field.
    QTest::keyClick(h.view.get(), Qt::Key_A);
    EXPECT_EQ(minutes->property("text").toString(), QStringLiteral("59"));
    QTest::keyClick(h.view.get(), Qt::Key_Return);
    EXPECT_FALSE(minutes->hasActiveFocus());

    // Clearing a field and leaving it gives "00".
    clickItem(*h.view, minutes);
    // One Backspace empties both digits because the click selected them.
    QTest::keyClick(h.view.get(), Qt::Key_Backspace);
    clickItem(*h.view, item("elsewhere"));
    EXPECT_EQ(shown(), QStringLiteral("07:00"));
    EXPECT_EQ(reportedMinutes(), 7 * 60);
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

TEST_F(DurationPickerQmlTest, ThirtyHoursMeansNoLimitAndNoLimitTwiceIsTwoHours)
{
    QQuickItem *box = item("durationTimeBox");
    clickItem(*h.view, hours);
    // The first digit alone makes 3 hours, an ordinary length; only the second brings the field to
    // 30 and switches to no limit.
    typeText(h.view.get(), "30");
    ASSERT_TRUE(waitUntil([&] { return reportedUnlimited(); }));
    EXPECT_EQ(shown(), QStringLiteral("00:00"));
    EXPECT_FALSE(hours->hasActiveFocus());
    EXPECT_TRUE(item("durationNoLimit")->property("selected").toBool());
    // Polled until the opacity settles at 0.3, so the click below meets the fully dimmed box.
    ASSERT_TRUE(waitUntil([&] { return qFuzzyCompare(box->opacity(), 0.3); }));
    // The dimmed fields take no input.
    clickItem(*h.view, minutes);
    EXPECT_FALSE(minutes->hasActiveFocus());

    // Leaving no limit gives a fixed 120 minutes, not the 90 the page began with, and so selects
    // the matching preset chip.
    clickItem(*h.view, item("durationNoLimit"));
    EXPECT_FALSE(reportedUnlimited());
    EXPECT_EQ(reportedMinutes(), 120);
    EXPECT_EQ(shown(), QStringLiteral("02:00"));
    EXPECT_TRUE(item("durationPreset2")->property("selected").toBool());
    clickItem(*h.view, minutes);
    EXPECT_TRUE(minutes->hasActiveFocus());

    clickItem(*h.view, item("durationPreset0"));
    EXPECT_EQ(reportedMinutes(), 30);
    EXPECT_EQ(shown(), QStringLiteral("00:30"));
    // Space on a chip reached by the keyboard.
    item("durationPreset3")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(h.view.get(), Qt::Key_Space);
    EXPECT_EQ(reportedMinutes(), 240);
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

} // namespace
