/*
 * Drives a `DurationPickerController` directly, making the calls that an input would make and
 * checking its texts, its value and its signals. An edit within range is reported at once through
 * the `setOnChanged` callback. Rewriting an out-of-range text, switching to no limit and asking
 * for a selection wait until events are processed, so the tests call `frame()` between such an
 * edit and its checks. Leaving a field is simulated with `commit` and Enter with `submit`, both of
 * which pad the text immediately.
 */
#include "duration/duration_picker_controller.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace twk::sessions {
namespace {

using Picker = DurationPickerController;

// A picker with everything it reports and asks for recorded.
struct Recorded {
    // The spies are member initialisers, so they are already listening when this body runs
    // `setUp`. The callback is set before `setUp` for the same reason: a report made during set-up
    // would land in `reports` and fail the tests that expect none.
    explicit Recorded(int hours = 2, int minutes = 0, bool unlimited = false)
    {
        picker.setOnChanged([this](const FocusDuration &d) { reports.append(d); });
        picker.setUp(hours, minutes, unlimited);
    }
    // Lets what the picker does after the current frame happen.
    void frame() { QCoreApplication::processEvents(); }
    // Types `text` into the field, one character at a time, as the input shows it.
    void type(Picker::Field field, const QString &text, QString start = {})
    {
        for (QChar c : text) {
            // Each call passes the whole text so far, not just the new character: "75" arrives as
            // `edit("7")` and then `edit("75")`.
            start += c;
            picker.edit(field, start);
        }
    }

    // Declared before the spies because they connect to it as they are constructed; members are
    // initialised in declaration order.
    Picker picker;
    QList<FocusDuration> reports;
    QSignalSpy selects {&picker, &Picker::selectAllRequested};
    QSignalSpy releases {&picker, &Picker::focusReleaseRequested};
    QSignalSpy focuses {&picker, &Picker::focusRequested};
    QSignalSpy picked {&picker, &Picker::picked};
};

// Joins the two texts as the fields show them, padded or not. They can differ from `hours()` and
// `minutes()` while an edit is in progress.
QString texts(const Picker &p)
{
    return p.hoursText() + ":" + p.minutesText();
}

TEST(DurationPickerControllerTest, SetUpShowsTheInitialValueAndReportsNothing)
{
    struct Case {
        const char *name;
        int hours, minutes;
        bool unlimited;
        QString shown;
        // An index into `presets()`, or -1 when no chip is selected.
        int preset;
    } cases[] = {
        {"1 h 30 min: no chip", 1, 30, false, "01:30", -1},
        {"unlimited: zeros, No limit", 1, 30, true, "00:00", -1},
        {"2 h: the 2h chip", 2, 0, false, "02:00", 2},
        {"30 min: the 30min chip", 0, 30, false, "00:30", 0},
        {"0 h 0 min", 0, 0, false, "00:00", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r(c.hours, c.minutes, c.unlimited);
        // Gives work put off by `setUp` a chance to run, so that a late report would be caught as
        // well as an immediate one.
        r.frame();
        EXPECT_EQ(texts(r.picker), c.shown);
        EXPECT_EQ(r.picker.unlimited(), c.unlimited);
        EXPECT_EQ(r.picker.selectedPreset(), c.preset);
        EXPECT_TRUE(r.reports.isEmpty());
        EXPECT_EQ(r.picked.size(), 0);
    }
    // Later parameters do not reset it.
    Recorded r(1, 30);
    r.picker.setUp(4, 0, true);
    EXPECT_EQ(texts(r.picker), QStringLiteral("01:30"));
    EXPECT_FALSE(r.picker.unlimited());
}

// The position in this list is the index that `tapPreset` takes and `selectedPreset` returns, so a
// new order or an inserted preset also changes the numbers used in the other tests.
TEST(DurationPickerControllerTest, ThePresetsInOrder)
{
    QStringList shown;
    for (const QVariant &v : Picker().presets()) {
        const QVariantMap p = v.toMap();
        shown
            << QStringLiteral("%1=%2:%3").arg(p["label"].toString()).arg(p["hours"].toInt()).arg(p["minutes"].toInt());
    }
    EXPECT_EQ(shown, (QStringList {"30min=0:30", "1h=1:0", "2h=2:0", "4h=4:0", "8h=8:0"}));
}

TEST(DurationPickerControllerTest, TwentyFourHoursOrMoreSwitchesToNoLimitAfterTheFrame)
{
    Recorded r(1, 15);
    // Editing one field keeps the other: 3 hours with the 15 minutes from set-up is 195 minutes.
    r.picker.edit(Picker::Hours, "3");
    ASSERT_EQ(r.reports.size(), 1);
    EXPECT_EQ(r.reports.last(), FocusDuration::ofMinutes(3 * 60 + 15));
    r.picker.edit(Picker::Hours, "30");
    // Nothing else happens for this edit until the frame is over.
    EXPECT_EQ(r.reports.size(), 1);
    EXPECT_FALSE(r.picker.unlimited());
    r.frame();
    EXPECT_TRUE(r.picker.unlimited());
    EXPECT_EQ(texts(r.picker), QStringLiteral("00:00"));
    EXPECT_EQ(r.picker.hours(), 0);
    EXPECT_EQ(r.picker.minutes(), 0);
    // The focus is given up once, and the signal names the field that was being typed in.
    ASSERT_EQ(r.releases.size(), 1);
    EXPECT_EQ(r.releases[0][0].value<Picker::Field>(), Picker::Hours);
    ASSERT_EQ(r.reports.size(), 2);
    EXPECT_EQ(r.reports.last(), FocusDuration::unlimited());
    // `picked` carries a number and a no-limit flag. The number is 0 here, so only the flag tells
    // no limit from a finite zero.
    EXPECT_EQ(r.picked.last()[0].toLongLong(), 0);
    EXPECT_TRUE(r.picked.last()[1].toBool());
    // The hours field gives the focus up and is committed: still no limit.
    r.picker.commit(Picker::Hours);
    EXPECT_EQ(r.reports.last(), FocusDuration::unlimited());
    EXPECT_EQ(texts(r.picker), QStringLiteral("00:00"));

    // 24 is the first such number; 99 is as far as the clamp goes.
    for (const char *typed : {"24", "99"}) {
        Recorded s;
        s.picker.edit(Picker::Hours, typed);
        s.frame();
        EXPECT_TRUE(s.picker.unlimited()) << typed;
    }
    // 23 is the largest hour count that stays finite, reported as 1380 minutes.
    Recorded s;
    s.picker.edit(Picker::Hours, "23");
    s.frame();
    EXPECT_FALSE(s.picker.unlimited());
    EXPECT_EQ(s.reports.last(), FocusDuration::ofMinutes(23 * 60));
}

TEST(DurationPickerControllerTest, MinutesAboveFiftyNineBecomeFiftyNineSelected)
{
    Recorded r(1, 0);
    // The first character gives a valid 7 minutes; the second makes 75, which is held to 59, so
    // the last report is 60 + 59 = 119 minutes.
    r.type(Picker::Minutes, "75");
    // Reported at once with 59 minutes; the text follows after the frame.
    EXPECT_EQ(r.reports.last(), FocusDuration::ofMinutes(60 + 59));
    EXPECT_EQ(r.picker.minutes(), 59);
    r.frame();
    EXPECT_EQ(r.picker.minutesText(), QStringLiteral("59"));
    // Selected after the "59" is written (the hours field, "01", is selected too).
    QList<Picker::Field> selected;
    // Typing also asks for other selections, so the check looks for the minutes field among them
    // and not for an exact list.
    for (const auto &args : r.selects)
        selected << args[0].value<Picker::Field>();
    EXPECT_TRUE(selected.contains(Picker::Minutes));
}

TEST(DurationPickerControllerTest, TwoCharactersSelectTheFieldSoTheNextDigitReplacesIt)
{
    Recorded r(1, 0);
    r.picker.edit(Picker::Minutes, "4");
    r.frame();
    // "01" in hours has two characters: it is selected; "4" is not.
    QList<Picker::Field> selected;
    for (const auto &args : r.selects)
        selected << args[0].value<Picker::Field>();
    EXPECT_EQ(selected, QList<Picker::Field> {Picker::Hours});
    // Drops the requests from the first frame, so that the next list holds only those made for
    // "45".
    r.selects.clear();
    r.picker.edit(Picker::Minutes, "45");
    r.frame();
    selected.clear();
    for (const auto &args : r.selects)
        selected << args[0].value<Picker::Field>();
    // The order matters in this comparison: minutes, the edited field, come before hours.
    EXPECT_EQ(selected, (QList<Picker::Field> {Picker::Minutes, Picker::Hours}));
}

TEST(DurationPickerControllerTest, EditsReportAtOnceAndCommitsPadTheField)
{
    struct Case {
        const char *name;
        Picker::Field field;
        QString typed;
        FocusDuration reported;
        QString afterCommit;
    } cases[] = {
        {"7 in hours is 7 hours at once, 07 once left", Picker::Hours, "7", FocusDuration::ofMinutes(7 * 60 + 30),
            "07:30"},
        {"a cleared hours field is 00", Picker::Hours, "", FocusDuration::ofMinutes(30), "00:30"},
        {"a cleared minutes field is 00", Picker::Minutes, "", FocusDuration::ofMinutes(60), "01:00"},
        {"5 in minutes", Picker::Minutes, "5", FocusDuration::ofMinutes(65), "01:05"},
        {"junk counts as 0", Picker::Minutes, "x", FocusDuration::ofMinutes(60), "01:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from 1 h 30 min, so the expected value combines the typed field with
        // the untouched one: "7" in hours gives 7 * 60 + 30 = 450 minutes, and a cleared hours
        // field leaves 30.
        Recorded r(1, 30);
        r.picker.edit(c.field, c.typed);
        ASSERT_EQ(r.reports.size(), 1);
        EXPECT_EQ(r.reports.last(), c.reported);
        r.picker.commit(c.field);
        r.frame();
        EXPECT_EQ(texts(r.picker), c.afterCommit);
        // Padding changes only the text; the last reported value is the same before and after the
        // commit.
        EXPECT_EQ(r.reports.last(), c.reported);
        EXPECT_FALSE(r.picker.unlimited());
    }
}

TEST(DurationPickerControllerTest, EnterMovesTheFocusFromHoursToMinutesToNowhere)
{
    Recorded r(1, 30);
    r.picker.edit(Picker::Hours, "3");
    // `submit` pads the field as `commit` does and then moves on: hours ask for the focus to go to
    // minutes, while minutes ask for it to be released.
    r.picker.submit(Picker::Hours);
    EXPECT_EQ(r.picker.hoursText(), QStringLiteral("03"));
    ASSERT_EQ(r.focuses.size(), 1);
    EXPECT_EQ(r.focuses[0][0].value<Picker::Field>(), Picker::Minutes);
    r.picker.edit(Picker::Minutes, "5");
    r.picker.submit(Picker::Minutes);
    EXPECT_EQ(r.picker.minutesText(), QStringLiteral("05"));
    ASSERT_EQ(r.releases.size(), 1);
    EXPECT_EQ(r.releases[0][0].value<Picker::Field>(), Picker::Minutes);
    EXPECT_EQ(r.reports.last(), FocusDuration::ofMinutes(3 * 60 + 5));
}

TEST(DurationPickerControllerTest, ChipsAndNoLimit)
{
    Recorded r(1, 30);
    r.picker.tapPreset(0);
    EXPECT_EQ(texts(r.picker), QStringLiteral("00:30"));
    EXPECT_EQ(r.picker.selectedPreset(), 0);
    EXPECT_EQ(r.reports.last(), FocusDuration::ofMinutes(30));
    r.picker.tapPreset(4);
    EXPECT_EQ(r.reports.last(), FocusDuration::ofMinutes(8 * 60));

    // No limit keeps the numbers (dimmed) and selects no preset.
    r.picker.tapNoLimit();
    EXPECT_TRUE(r.picker.unlimited());
    // Unlike typing 24 or more hours, which zeroes both fields, the chip leaves the 8 hours of the
    // last preset in place.
    EXPECT_EQ(texts(r.picker), QStringLiteral("08:00"));
    EXPECT_EQ(r.picker.selectedPreset(), -1);
    EXPECT_EQ(r.reports.last(), FocusDuration::unlimited());
    // No limit again is the 2h chip.
    r.picker.tapNoLimit();
    // Turning no limit off does not bring back the 8 hours still shown; it always selects preset
    // 2.
    EXPECT_FALSE(r.picker.unlimited());
    EXPECT_EQ(texts(r.picker), QStringLiteral("02:00"));
    EXPECT_EQ(r.picker.selectedPreset(), 2);
    EXPECT_EQ(r.reports.last(), FocusDuration::ofMinutes(120));
    // A preset after No limit leaves it.
    r.picker.tapNoLimit();
    r.picker.tapPreset(1);
    EXPECT_FALSE(r.picker.unlimited());
    EXPECT_EQ(r.reports.last(), FocusDuration::ofMinutes(60));
    // Valid indexes run from 0 to 4. One past the end is ignored without a report, so the count
    // must stay as it was.
    const int before = int(r.reports.size());
    r.picker.tapPreset(9); // no such chip
    EXPECT_EQ(r.reports.size(), before);
}

// Zero is a value of its own and must not be taken for no limit, although `picked` carries the
// number 0 for both.
TEST(DurationPickerControllerTest, ZeroHoursZeroMinutesIsAFiniteZero)
{
    Recorded r(0, 30);
    r.picker.edit(Picker::Minutes, "0");
    EXPECT_EQ(r.reports.last(), FocusDuration::ofMinutes(0));
    EXPECT_FALSE(r.reports.last().isUnlimited());
    EXPECT_EQ(r.picked.last()[0].toLongLong(), 0);
    EXPECT_FALSE(r.picked.last()[1].toBool());
}

TEST(DurationPickerControllerTest, APickerGoneBeforeTheFrameDoesNothing)
{
    auto picker = std::make_unique<Picker>();
    int reports = 0;
    picker->setOnChanged([&](const FocusDuration &) { ++reports; });
    picker->setUp(1, 0, false);
    // 48 is over the limit, so nothing is reported yet and the switch to no limit is still pending
    // when the picker is destroyed.
    picker->edit(Picker::Hours, "48");
    picker.reset();
    // Runs whatever is still queued. The pending switch must end with the picker, or it would act
    // on a destroyed object here.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 0);
}

} // namespace
} // namespace twk::sessions
