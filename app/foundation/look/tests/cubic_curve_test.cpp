/*
 * Checks the cubic Bézier easing curves against Qt's own easing and against facts that need no
 * reference. The named curves sit in one table that the end-point and comparison tests walk
 * through. The last test covers the QML side, where a curve travels as a list of numbers.
 */
#include "cubic_curve.h"

#include <QEasingCurve>
#include <QPointF>

#include <gtest/gtest.h>

#include <cmath>

using twk::look::CubicCurve;
namespace curves = twk::look::curves;

namespace {

// Builds the same curve as a one-segment spline; Qt starts it at (0, 0) and it must end at (1, 1).
double reference(const CubicCurve &c, double t)
{
    QEasingCurve e(QEasingCurve::BezierSpline);
    e.addCubicBezierSegment(QPointF(c.x1(), c.y1()), QPointF(c.x2(), c.y2()), QPointF(1, 1));
    return e.valueForProgress(t);
}

struct NamedCurve {
    const char *name;
    CubicCurve curve;
};

const NamedCurve kCurves[] = {
    {"toggleKnob", curves::kToggleKnob},
    {"toggleRotation", curves::kToggleRotation},
    {"easeOutCubic", curves::kEaseOutCubic},
    {"easeOutExpo", curves::kEaseOutExpo},
    {"easeOut", curves::kEaseOut},
    {"easeIn", curves::kEaseIn},
    {"easeInOut", curves::kEaseInOut},
    {"easeOutBack", curves::kEaseOutBack},
};

} // namespace

TEST(CubicCurve, EndsAreExactAndOutsideTimesClamp)
{
    for (const auto &[name, c] : kCurves) {
        SCOPED_TRACE(name);
        EXPECT_EQ(c.transform(0.0), 0.0);
        EXPECT_EQ(c.transform(1.0), 1.0);
        EXPECT_EQ(c.transform(-0.5), 0.0);
        EXPECT_EQ(c.transform(1.5), 1.0);
        // NaN fails every ordered comparison, so range checks alone may let it through; it has to
        // read as the start.
        EXPECT_EQ(c.transform(std::nan("")), 0.0);
    }
}

TEST(CubicCurve, MatchesQtBezierEasingInside)
{
    for (const auto &[name, c] : kCurves) {
        for (double t : {0.05, 0.2, 0.38, 0.5, 0.62, 0.8, 0.95}) {
            SCOPED_TRACE(std::string(name) + " t=" + std::to_string(t));
            // The tolerance leaves room for two different numerical solutions of the same curve.
            EXPECT_NEAR(c.transform(t), reference(c, t), 2e-3);
        }
    }
}

TEST(CubicCurve, KnobCurveOvershootsAboveOne)
{
    double peak = 0;
    // Samples 0.01 to 0.99, since both ends are exact and cannot show the overshoot.
    for (int i = 1; i < 100; ++i)
        peak = std::max(peak, curves::kToggleKnob.transform(i / 100.0));
    EXPECT_GT(peak, 1.05);
    // The rotation curve is an ease-in-out that never leaves [0, 1].
    for (int i = 0; i <= 100; ++i) {
        const double v = curves::kToggleRotation.transform(i / 100.0);
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST(CubicCurve, LinearControlPointsGiveTheIdentity)
{
    // With control points at one and two thirds, x and y both equal the curve parameter, so the
    // output is the input time.
    const CubicCurve linear(1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3);
    for (double t : {0.1, 0.333, 0.5, 0.9})
        EXPECT_NEAR(linear.transform(t), t, 1e-9);
}

TEST(Curves, QmlListsCarryTheControlPoints)
{
    twk::look::Curves qml;
    const QVariantList knob = qml.toggleKnob();
    ASSERT_EQ(knob.size(), 6);
    EXPECT_DOUBLE_EQ(knob[0].toDouble(), 0.34);
    EXPECT_DOUBLE_EQ(knob[1].toDouble(), 1.56);
    EXPECT_DOUBLE_EQ(knob[2].toDouble(), 0.64);
    EXPECT_DOUBLE_EQ(knob[3].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(qml.transform(knob, 0.3), curves::kToggleKnob.transform(0.3));
    // A list too short for a curve reads as linear, clamped.
    EXPECT_DOUBLE_EQ(qml.transform({}, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(qml.transform({}, 2.0), 1.0);
}
