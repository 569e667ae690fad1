/*
 * Checks the theme switch from its formulas up to its pixels. The strength, position and twinkle
 * functions are called directly with numbers worked out by hand; then paintThemeToggle draws into
 * an image through render() and single pixels are sampled. The last test drives the QML item and
 * counts its change signals. Star sets come from fixed seeds, so repeated runs see the same
 * picture.
 */
#include "look_test_support.h"
#include "painting.h"
#include "theme_toggle_painter.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace twk::look;
using namespace twk::look::themetoggle;
using twk::look::test::colorDistance;
using twk::look::test::paintToImage;

namespace {

const QSizeF kSize(56, 28);

// p, d and r fill position, darkness and rotation by order, so the initialiser must follow the
// field order of ThemeToggleInputs.
QImage render(double p, double d, double r, QColor glow, double scale = 1.0)
{
    ThemeToggleInputs in {p, d, r, makeThemeToggleStars(42), glow};
    return paintToImage(kSize, scale, [&](QPainter &painter, QSizeF size) { paintThemeToggle(painter, size, in); });
}

} // namespace

TEST(ThemeToggle, IconStrengthsAroundHalfway)
{
    struct Case {
        double d, sun, moon;
    };
    // At 0.25 the sun has 1 - 0.25 / 0.5 = 0.5 left; at 0.499 it has 0.002. At 0.5 both are zero,
    // the point where one icon replaces the other.
    const Case cases[] = {
        {0.0, 1.0, 0.0},
        {0.25, 0.5, 0.0},
        {0.499, 0.002, 0.0},
        {0.5, 0.0, 0.0},
        {0.75, 0.0, 0.5},
        {1.0, 0.0, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_NEAR(sunStrength(c.d), c.sun, 1e-9);
        EXPECT_NEAR(moonStrength(c.d), c.moon, 1e-9);
    }
}

TEST(ThemeToggle, StarsAndCloudsHaveTheirThresholds)
{
    struct Case {
        double d;
        bool stars, clouds;
    };
    // The limits themselves are off: stars need d above 0.1 and clouds need d below 0.9. Just
    // inside, at 0.1001 and 0.8999, the strength is about 0.0001 and still counts as on.
    const Case cases[] = {
        {0.0, false, true},
        {0.1, false, true},
        {0.1001, true, true},
        {0.5, true, true},
        {0.8999, true, true},
        {0.9, true, false},
        {1.0, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(starStrength(c.d) > 0, c.stars);
        EXPECT_EQ(cloudStrength(c.d) > 0, c.clouds);
    }
    EXPECT_NEAR(starStrength(1.0), 1.0, 1e-12);
    EXPECT_NEAR(cloudStrength(0.0), 1.0, 1e-12);
    EXPECT_NEAR(cloudStrength(0.45), 0.5, 1e-12);
}

TEST(ThemeToggle, KnobTravelsBetweenItsMargins)
{
    EXPECT_EQ(knobCentre(0, kSize), QPointF(14, 14));
    EXPECT_EQ(knobCentre(1, kSize), QPointF(42, 14));
    EXPECT_EQ(knobCentre(0.5, kSize), QPointF(28, 14));
}

TEST(ThemeToggle, StarsAreTheSameForTheSeedAndInRange)
{
    const auto a = makeThemeToggleStars(42);
    const auto b = makeThemeToggleStars(42);
    ASSERT_EQ(a.size(), 8u);
    EXPECT_EQ(a, b);
    // Without this, the equality above would also hold for a generator that ignores its seed.
    EXPECT_NE(a, makeThemeToggleStars(7));
    for (const auto &s : a) {
        EXPECT_GE(s.x, 0.0);
        EXPECT_LT(s.x, 1.0);
        EXPECT_GE(s.y, 0.0);
        EXPECT_LT(s.y, 1.0);
        EXPECT_GE(s.radius, 1.0);
        EXPECT_LT(s.radius, 2.5);
        EXPECT_GE(s.phase, 0.0);
        EXPECT_LT(s.phase, 2 * std::numbers::pi);
        // Stars stay in the left 45 % of the track, 3 px from its edges.
        const QPointF c = starCentre(s, kSize);
        EXPECT_GE(c.x(), 3.0);
        EXPECT_LE(c.x(), 0.45 * 56);
        EXPECT_GE(c.y(), 3.0);
        EXPECT_LE(c.y(), 25.0);
    }
}

TEST(ThemeToggle, StarTwinkleIsClampedAroundSeventyPercent)
{
    // With phase 0 the sine is 0, 1 and -1 at d = 0, 0.25 and 0.75, giving 0.7, 1.0 and 0.4.
    ThemeToggleStar s {0.5, 0.5, 2, 0};
    EXPECT_NEAR(starTwinkle(s, 0.0), 0.7, 1e-12);
    EXPECT_NEAR(starTwinkle(s, 0.25), 1.0, 1e-12);
    EXPECT_NEAR(starTwinkle(s, 0.75), 0.4, 1e-12);
}

TEST(ThemeToggle, RepaintsOnlyForTheAnimatedNumbers)
{
    const ThemeToggleInputs base {0.2, 0.3, 0.1, makeThemeToggleStars(), Qt::red};
    auto with = [&](auto change) {
        ThemeToggleInputs next = base;
        change(next);
        return ThemeToggleInputs::shouldRepaint(base, next);
    };
    EXPECT_FALSE(with([](auto &) {}));
    EXPECT_TRUE(with([](auto &n) { n.position = 0.21; }));
    EXPECT_TRUE(with([](auto &n) { n.darkness = 0.31; }));
    EXPECT_TRUE(with([](auto &n) { n.rotation = 0.2; }));
    EXPECT_FALSE(with([](auto &n) { n.glow = Qt::blue; }));
}

TEST(ThemeToggle, TrackAndKnobColoursAtTheEnds)
{
    // The glow is given the dark track colour so that it does not tint the sample.
    const QImage dark = render(1, 1, 0.5, kTrackDark);
    // x = 30 lies right of the star area, which ends at 25.2, and outside the knob's radius of 11
    // around (42, 14).
    EXPECT_LE(colorDistance(dark.pixelColor(30, 24), kTrackDark), 3);
    // Below the moon, inside the knob.
    EXPECT_LE(colorDistance(dark.pixelColor(42, 21), kKnobDark), 3);

    const QImage light = render(0, 0, 0, kTrackLight);
    EXPECT_LE(colorDistance(light.pixelColor(54, 14), kTrackLight), 4);
    // The sun's core sits on the knob centre.
    const QColor core = light.pixelColor(14, 14);
    // The knob's own blue is 0xE7 and the sun core's is 0x38, so a blue below 120 shows that the
    // sun was drawn.
    EXPECT_GT(core.red(), 230);
    EXPECT_LT(core.blue(), 120);
}

TEST(ThemeToggle, NoIconAtExactlyHalfway)
{
    const QImage half = render(1, 0.5, 0.25, kTrackDark);
    const QColor knob = lerpColor(kKnobLight, kKnobDark, 0.5);
    // Only the faint highlight lies over the knob's own colour.
    EXPECT_LE(colorDistance(half.pixelColor(42, 14), knob), 16);
    EXPECT_GT(half.pixelColor(42, 14).blue(), 200);

    // Just before halfway the sun is back, faintly: its core is drawn at alpha 1.
    EXPECT_EQ(withOpacity(kSunCore, sunStrength(0.499)).alpha(), 1);
}

TEST(ThemeToggle, ItemRepaintRuleFollowsThePainter)
{
    ThemeTogglePainter item;
    int changes = 0;
    QObject::connect(&item, &ThemeTogglePainter::inputsChanged, [&] { ++changes; });
    item.setPosition(0.5);
    item.setPosition(0.5);
    item.setDarkness(0.25);
    item.setTurns(0.1);
    // The repeated setPosition(0.5) is silent, which leaves one signal each for position, darkness
    // and turns.
    EXPECT_EQ(changes, 3);
    EXPECT_DOUBLE_EQ(item.inputs().rotation, 0.1);
    item.setStars(ThemeTogglePainter::makeStars(42));
    EXPECT_EQ(item.inputs().stars, makeThemeToggleStars(42));
    EXPECT_EQ(item.stars().size(), 8);
}
