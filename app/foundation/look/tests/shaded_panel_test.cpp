#include "shaded_panel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace twk::look;

namespace {

// The mean of one channel along a row.
double rowMean(const QImage &img, int y, int (*channel)(QRgb))
{
    double sum = 0;
    for (int x = 0; x < img.width(); ++x)
        sum += channel(img.pixel(x, y));
    return sum / img.width();
}

} // namespace

// The grain hides the steps but not the shading: along each row the levels
// average out to the exact gradient, between 8-bit levels too, where a plain
// rounding would sit up to half a level off and stand still for many rows.
TEST(ShadedPanel, DitherKeepsTheGradientsMeanBetweenLevels)
{
    const ShadedPanelSpec spec {{0.0, 1.0}, {QColor(0x10, 0x20, 0x30), QColor(0x14, 0x22, 0x3C)}, {}};
    const QImage img = renderShadedPanel({400, 401}, 1.0, spec);
    ASSERT_EQ(img.size(), QSize(400, 401));
    for (int y : {0, 50, 133, 200, 321, 400}) {
        const double t = y / 400.0;
        EXPECT_NEAR(rowMean(img, y, qRed), 0x10 + 4 * t, 0.1) << y;
        EXPECT_NEAR(rowMean(img, y, qGreen), 0x20 + 2 * t, 0.1) << y;
        EXPECT_NEAR(rowMean(img, y, qBlue), 0x30 + 12 * t, 0.1) << y;
    }
    // Drawn again, the grain is the same.
    EXPECT_EQ(renderShadedPanel({400, 401}, 1.0, spec), img);
}

// A glow lights its own place, laid like GlowBlob (alignment −1 … 1 across
// the panel), fading to nothing well before the far corner.
TEST(ShadedPanel, GlowLightsItsPlaceAndFades)
{
    const QColor base(0x0B, 0x12, 0x15);
    const ShadedPanelSpec spec {{}, {base}, {{QColor(0x00, 0xD4, 0xAA), QPointF(-0.4, -0.6), 500, 0.08}}};
    const QImage img = renderShadedPanel({720, 900}, 1.0, spec);
    // The square of 500 at (-0.4, -0.6): its centre at (358, 330).
    const QRgb centre = img.pixel(358, 330);
    EXPECT_GT(qGreen(centre), base.green() + 10);
    EXPECT_LT(qGreen(centre), base.green() + 20); // 8 % of the way to the glow's colour, at most
    const QRgb far = img.pixel(719, 899);
    EXPECT_LE(std::abs(qGreen(far) - base.green()), 1);
    // Nothing at all in an empty or zero-sized panel.
    EXPECT_TRUE(renderShadedPanel({0, 10}, 1.0, spec).isNull());
}
