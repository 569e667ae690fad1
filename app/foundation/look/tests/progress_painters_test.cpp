/*
 * Tests the painters for loading, progress, grid and success on two levels. Helper functions that
 * yield radii, angles, offsets and points are compared with worked numbers, which pins thresholds
 * and clamps exactly. The painted results are then sampled at pixels where those numbers say a
 * part must or must not be, with tolerances for antialiasing. The shouldRepaint tests record which
 * inputs count as a change, and that differs between the painters.
 */
#include "look_test_support.h"
#include "progress_painters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace twk::look;
using std::numbers::pi;
using twk::look::test::colorDistance;
using twk::look::test::paintToImage;

TEST(OrbitLoader, TrailDotsShrinkAndFade)
{
    const QSizeF size(80, 80);
    struct Case {
        double u;
        int i;
        double radius;
        int alpha;
    };
    // The radii follow 3 + u − 0.5 i: for u = 1 and i = 4 that is 3 + 1 − 2 = 2. The pulse u
    // changes the radius but not the alpha, so i = 1 has 80 in both rows.
    const Case cases[] = {
        {0, 1, 2.5, 80},
        {0, 2, 2.0, 57},
        {0, 3, 1.5, 35},
        {0, 4, 1.0, 12},
        {1, 1, 3.5, 80},
        {1, 4, 2.0, 12},
        {0.5, 2, 2.5, 57},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "u=" << c.u << " i=" << c.i);
        const auto dot = orbitloader::trailDot(size, c.u, 0.0, c.i);
        EXPECT_DOUBLE_EQ(dot.radius, c.radius);
        EXPECT_EQ(dot.alpha, c.alpha);
        // Behind the head by 0.15 rad per dot, on the ring of radius 0.35 w.
        const double a = -0.15 * c.i;
        // The ring radius is 0.35 × 80 = 28 around the centre (40, 40). The second dot therefore
        // sits at −0.3 rad when the head is at 0.
        EXPECT_NEAR(dot.centre.x(), 40 + 28 * std::cos(a), 1e-9);
        EXPECT_NEAR(dot.centre.y(), 40 + 28 * std::sin(a), 1e-9);
    }
}

TEST(OrbitLoader, TrailRadiusIsClamped)
{
    // A large canvas does not change the dot radii; a pulse above 1 is clamped at 4.
    EXPECT_DOUBLE_EQ(orbitloader::trailDot({400, 400}, 3.0, 0, 1).radius, 4.0);
    // Here 3 − 3 − 2 = −2 is raised to the lower limit of 0.5, so a dot never gets a negative
    // radius.
    EXPECT_DOUBLE_EQ(orbitloader::trailDot({80, 80}, -3.0, 0, 4).radius, 0.5);
}

TEST(OrbitLoader, CentreDiamondGrowsWithThePulse)
{
    for (double u : {0.0, 1.0}) {
        const QRectF box = orbitloader::centreDiamond({80, 80}, u).boundingRect();
        // z is half the height, so the diamond grows from 12 × 8.4 at rest to 15 × 10.5 at full
        // pulse.
        const double z = 6 + 1.5 * u;
        EXPECT_NEAR(box.height(), 2 * z, 1e-9);
        EXPECT_NEAR(box.width(), 1.4 * z, 1e-9);
        EXPECT_NEAR(box.center().x(), 40, 1e-9);
    }
}

TEST(OrbitLoader, RepaintIgnoresColours)
{
    const OrbitLoaderInputs a {0.5, 1.0, Qt::red, Qt::green, Qt::blue};
    OrbitLoaderInputs b = a;
    b.arc = Qt::yellow;
    b.ring = Qt::black;
    // New arc and ring colours alone ask for no repaint. A caller that changes them cannot count
    // on this check to show them.
    EXPECT_FALSE(OrbitLoaderInputs::shouldRepaint(a, b));
    b.angle = 1.01;
    EXPECT_TRUE(OrbitLoaderInputs::shouldRepaint(a, b));
    b = a;
    b.pulse = 0.6;
    EXPECT_TRUE(OrbitLoaderInputs::shouldRepaint(a, b));
}

TEST(OrbitLoader, HeadIsOpaqueArcColourAtItsAngle)
{
    const QColor arc(0x00, 0xD4, 0xAA);
    const OrbitLoaderInputs in {0.5, pi / 2, arc, Qt::gray, arc};
    const QImage img = paintToImage({80, 80}, 1, [&](QPainter &p, QSizeF s) { paintOrbitLoader(p, s, in); });
    // The head at a = π/2 sits straight below the centre.
    EXPECT_LE(colorDistance(img.pixelColor(40, 68), arc), 8);
    // The arc sweeps clockwise from the head: at π/2 + 0.4π it is still drawn …
    const double a = pi / 2 + 0.4 * pi;
    // The angle is 0.9π, so the sample is cos −0.951 and sin 0.309 times 28 from the centre, which
    // rounds to pixel (13, 49).
    const QColor onArc =
        img.pixelColor(int(std::lround(40 + 28 * std::cos(a))), int(std::lround(40 + 28 * std::sin(a))));
    EXPECT_GT(onArc.alpha(), 150);
    // … and a quarter turn the other way lies on the thin ring only.
    const QColor ringOnly = img.pixelColor(40 + 28, 40);
    EXPECT_LT(ringOnly.alpha(), 150);
}

TEST(FocusProgressRing, ArcAndTipGlowThresholds)
{
    struct Case {
        double f;
        bool arc, glow;
    };
    // The glow starts strictly above 0.05, so 0.05 itself has an arc without a glow. A negative
    // progress behaves like zero.
    const Case cases[] = {{-0.1, false, false}, {0, false, false}, {0.01, true, false}, {0.05, true, false},
        {0.0501, true, true}, {1, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(focusring::drawsArc(c.f), c.arc);
        EXPECT_EQ(focusring::drawsTipGlow(c.f), c.glow);
    }
    // The tip starts at twelve o'clock and turns clockwise.
    const QPointF quarter = focusring::tipCentre({100, 100}, 0.25);
    // The tip moves at radius 50 around (50, 50), so a quarter turn puts it on the right edge of
    // the canvas.
    EXPECT_NEAR(quarter.x(), 100, 1e-9);
    EXPECT_NEAR(quarter.y(), 50, 1e-9);
}

TEST(FocusProgressRing, DrawsOnlyTheTrackAtZero)
{
    const QColor c1(0x00, 0xD4, 0xAA), c2(0x00, 0x88, 0xFF);
    auto render = [&](double f) {
        const FocusProgressRingInputs in {f, Qt::white, c1, c2};
        return paintToImage({100, 100}, 1, [&](QPainter &p, QSizeF s) { paintFocusProgressRing(p, s, in); });
    };
    const QImage empty = render(0);
    // At 3 o'clock the track alone is white at 30 %.
    const QColor track = empty.pixelColor(99, 50);
    // 30 % of 255 is about 77. The wide tolerance is for a pixel at the very edge of the image,
    // where the stroke may cover it only in part.
    EXPECT_NEAR(track.alpha(), 77, 25);
    EXPECT_GT(track.red(), 200);
    // 0.3 of a turn is 108°, which ends 18° past three o'clock, just beyond the pixel sampled
    // next.
    const QImage quarter = render(0.3);
    // 15° past three o'clock, where the sweep is still close to its first colour.
    const QColor arc = quarter.pixelColor(97, 63);
    EXPECT_GT(arc.alpha(), 200);
    EXPECT_LT(arc.red(), 80);
    // Past the arc's end the ring is still the track.
    EXPECT_NEAR(quarter.pixelColor(0, 50).alpha(), track.alpha(), 10);
}

TEST(FocusProgressRing, RepaintsOnProgressOnly)
{
    const FocusProgressRingInputs a {0.5, Qt::white, Qt::red, Qt::blue};
    FocusProgressRingInputs b = a;
    b.first = Qt::green;
    EXPECT_FALSE(FocusProgressRingInputs::shouldRepaint(a, b));
    b.progress = 0.51;
    EXPECT_TRUE(FocusProgressRingInputs::shouldRepaint(a, b));
}

TEST(GridBackground, LinesEveryFortyPixelsBelowTheExtent)
{
    EXPECT_EQ(grid::lineOffsets(0), QList<double> {});
    EXPECT_EQ(grid::lineOffsets(40), QList<double> {0});
    // The extent itself is excluded: 40 gives just the line at 0, and one unit more brings in the
    // line at 40.
    EXPECT_EQ(grid::lineOffsets(41), (QList<double> {0, 40}));
    EXPECT_EQ(grid::lineOffsets(120), (QList<double> {0, 40, 80}));
}

TEST(GridBackground, LinesUseThreePercentAlpha)
{
    const GridBackgroundInputs in {QColor(0x1F, 0x8A, 0x6B)};
    // At scale 4 the logical line x = 40 falls on image column 160, while image point (100, 100)
    // is logical (25, 25), between the lines. 3 % of 255 is 7.65, hence the limit of 8.
    const QImage img = paintToImage({100, 100}, 4, [&](QPainter &p, QSizeF s) { paintGridBackground(p, s, in); });
    // On a line (x = 40) the colour shows faintly; between lines nothing.
    const QColor on = img.pixelColor(160, 10);
    EXPECT_GT(on.alpha(), 0);
    EXPECT_LE(on.alpha(), 8);
    EXPECT_EQ(img.pixelColor(100, 100).alpha(), 0);
}

TEST(SuccessCheck, ArcAndCheckProgressAtKeyTimes)
{
    using namespace successcheck;
    EXPECT_EQ(arcProgress(0), 0.0);
    EXPECT_EQ(checkProgress(0), 0.0);
    // At 0.38 the arc is partial and the check has not begun.
    EXPECT_GT(arcProgress(0.38), 0.0);
    EXPECT_LT(arcProgress(0.38), 1.0);
    EXPECT_EQ(checkProgress(0.38), 0.0);
    // No points at all means that not even a dot shows at the start of the check before its turn
    // comes.
    EXPECT_TRUE(checkPoints({100, 100}, checkProgress(0.38)).isEmpty());
    // At 0.62 the arc is complete and the check, at about 0.78, is past P2.
    EXPECT_EQ(arcProgress(0.62), 1.0);
    // The arc has to stay at exactly 1 after it closes, with no overshoot.
    EXPECT_EQ(arcProgress(0.9), 1.0);
    EXPECT_NEAR(checkProgress(0.62), 0.78, 0.02);
    const auto points = checkPoints({100, 100}, checkProgress(0.62));
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[1], QPointF(45, 65));
    EXPECT_EQ(checkProgress(1.0), 1.0);
}

TEST(SuccessCheck, CheckPolylineFollowsItsThreePoints)
{
    using successcheck::checkPoints;
    const QSizeF s(100, 100);
    const QPointF p1(31, 52), p2(45, 65), p3(71, 38);
    struct Case {
        double c;
        QList<QPointF> points;
    };
    // The first leg takes c from 0 to 0.45 and the second the rest. Half of each leg is 0.45 / 2 =
    // 0.225 and 0.45 + 0.55 / 2 = 0.725. At 0.45 the second leg exists with no length, so P2
    // appears twice.
    const Case cases[] = {
        {0.0, {}},
        {0.225, {p1, p1 + (p2 - p1) * 0.5}},
        {0.45, {p1, p2, p2}},
        {0.725, {p1, p2, p2 + (p3 - p2) * 0.5}},
        {1.0, {p1, p2, p3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.c);
        const auto got = checkPoints(s, c.c);
        // The sizes must agree before the loop indexes both lists, so a mismatch stops the test
        // here.
        ASSERT_EQ(got.size(), c.points.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x(), c.points[i].x(), 1e-9);
            EXPECT_NEAR(got[i].y(), c.points[i].y(), 1e-9);
        }
    }
    EXPECT_DOUBLE_EQ(successcheck::radius({100, 80}), 35);
}

TEST(SuccessCheck, RepaintsOnProgressAndEveryColour)
{
    const SuccessCheckInputs a {0.5, Qt::red, Qt::green, Qt::blue};
    // Works on a fresh copy for each call, so edits do not add up. The empty edit shows that equal
    // inputs ask for no repaint, and in contrast to the loader and the ring each colour counts
    // here.
    auto changed = [&](auto edit) {
        SuccessCheckInputs b = a;
        edit(b);
        return SuccessCheckInputs::shouldRepaint(a, b);
    };
    EXPECT_FALSE(changed([](auto &) {}));
    EXPECT_TRUE(changed([](auto &b) { b.progress = 0.6; }));
    EXPECT_TRUE(changed([](auto &b) { b.mark = Qt::black; }));
    EXPECT_TRUE(changed([](auto &b) { b.ring = Qt::black; }));
    EXPECT_TRUE(changed([](auto &b) { b.glow = Qt::black; }));
}
