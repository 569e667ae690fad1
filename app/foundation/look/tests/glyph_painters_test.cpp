/*
 * Checks the glyph, glow and light streak painters in two ways. The geometry tests compare the
 * outline and bar rectangles the helpers return with figures worked out for a small canvas. The
 * painting tests draw through paintToImage into a transparent image, so the alpha of a pixel tells
 * whether a painter touched it. The shouldRepaint tests copy a set of inputs and change one field
 * at a time.
 */
#include "enum_text.h"
#include "glyph_painters.h"
#include "look_test_support.h"

#include <gtest/gtest.h>

using namespace twk::look;
using twk::look::test::colorDistance;
using twk::look::test::paintToImage;

namespace {

// Demands an alpha of exactly zero in each pixel, so even a faint trace of glow counts as drawn.
// An image without pixels is blank.
bool isBlank(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() != 0)
                return false;
    return true;
}

} // namespace

TEST(GlowOutline, OutlineByShape)
{
    const QSizeF s(20, 20);
    EXPECT_TRUE(glowOutlinePath(GlyphShape::dot, s).isEmpty());
    EXPECT_TRUE(glowOutlinePath(GlyphShape::bar, s).isEmpty());
    struct Case {
        GlyphShape shape;
        QRectF bounds;
    };
    // The outline is 3 units smaller than the canvas, half of that on each side: 20 − 3 = 17,
    // starting at 1.5.
    const Case cases[] = {
        {GlyphShape::ring, QRectF(1.5, 1.5, 17, 17)},
        {GlyphShape::diamond, QRectF(1.5, 1.5, 17, 17)},
        {GlyphShape::triangle, QRectF(1.5, 1.5, 17, 17)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(enumText(c.shape).toStdString());
        const QRectF b = glowOutlinePath(c.shape, s).boundingRect();
        EXPECT_NEAR(b.left(), c.bounds.left(), 1e-6);
        EXPECT_NEAR(b.top(), c.bounds.top(), 1e-6);
        EXPECT_NEAR(b.width(), c.bounds.width(), 1e-6);
        EXPECT_NEAR(b.height(), c.bounds.height(), 1e-6);
    }
    // The ring keeps its side at w − 3 on a canvas taller than wide, centred.
    const QRectF tall = glowOutlinePath(GlyphShape::ring, {20, 40}).boundingRect();
    // On 20 × 40 the ring spans y 11.5 to 28.5, which is 17 high around the middle at 20.
    EXPECT_NEAR(tall.height(), 17, 1e-6);
    EXPECT_NEAR(tall.center().y(), 20, 1e-6);
}

TEST(GlowOutline, DotAndBarDrawNothing)
{
    for (GlyphShape shape : {GlyphShape::dot, GlyphShape::bar}) {
        const GlowOutlineInputs in {shape, QColor(0x00, 0xD4, 0xAA), 3};
        EXPECT_TRUE(isBlank(paintToImage({24, 24}, 1, [&](QPainter &p, QSizeF s) { paintGlowOutline(p, s, in); })));
    }
    // The ring is the counter-check: without it a painter that drew nothing for any shape would
    // pass the loop above.
    const GlowOutlineInputs ring {GlyphShape::ring, QColor(0x00, 0xD4, 0xAA), 3};
    EXPECT_FALSE(isBlank(paintToImage({24, 24}, 1, [&](QPainter &p, QSizeF s) { paintGlowOutline(p, s, ring); })));
}

TEST(GlowOutline, RepaintsOnColourShapeOrBlur)
{
    const GlowOutlineInputs a {GlyphShape::ring, Qt::red, 2};
    GlowOutlineInputs b = a;
    EXPECT_FALSE(GlowOutlineInputs::shouldRepaint(a, b));
    b.shape = GlyphShape::diamond;
    EXPECT_TRUE(GlowOutlineInputs::shouldRepaint(a, b));
    // Going back to a before the next edit leaves one field different, so each expectation tests
    // that field alone.
    b = a;
    b.blur = 2.5;
    EXPECT_TRUE(GlowOutlineInputs::shouldRepaint(a, b));
    b = a;
    b.color = Qt::blue;
    EXPECT_TRUE(GlowOutlineInputs::shouldRepaint(a, b));
}

TEST(LightStreak, BarFadesAtBothEnds)
{
    const QColor c(0x00, 0xD4, 0xAA);
    // The bar is 30 % of the height, 0.3 × 20 = 6, and is centred, so its top lies at (20 − 6) / 2
    // = 7.
    EXPECT_EQ(lightStreakBar({100, 20}), QRectF(0, 7, 100, 6));
    const LightStreakInputs in {c, 0};
    const QImage img = paintToImage({100, 20}, 1, [&](QPainter &p, QSizeF s) { paintLightStreak(p, s, in); });
    EXPECT_LE(colorDistance(img.pixelColor(50, 10), c), 2);
    EXPECT_LT(img.pixelColor(1, 10).alpha(), 20);
    EXPECT_LT(img.pixelColor(98, 10).alpha(), 20);
    // Outside the middle 30 % of the height nothing is drawn.
    EXPECT_EQ(img.pixelColor(50, 3).alpha(), 0);
    // The bar covers y 7 to 13, so rows 3 and 16 lie a few pixels clear of its edges on either
    // side.
    EXPECT_EQ(img.pixelColor(50, 16).alpha(), 0);
}

TEST(GlowTriangle, StrokesTheFullCanvasTriangle)
{
    const GlowTriangleInputs in {QColor(Qt::white), QColor(0x00, 0xD4, 0xAA)};
    const QImage img = paintToImage({40, 40}, 1, [&](QPainter &p, QSizeF s) { paintGlowTriangle(p, s, in); });
    // The base runs along the bottom edge; the middle of the canvas stays empty.
    EXPECT_GT(img.pixelColor(20, 39).alpha(), 100);
    // This point is inside the triangle, so it would show a fill, or a glow that reached too far
    // inwards.
    EXPECT_EQ(img.pixelColor(20, 28).alpha(), 0);
    GlowTriangleInputs other = in;
    EXPECT_FALSE(GlowTriangleInputs::shouldRepaint(in, other));
    other.glow = Qt::red;
    EXPECT_TRUE(GlowTriangleInputs::shouldRepaint(in, other));
}

TEST(EnumText, PrintsUnderscoreNameDotMember)
{
    EXPECT_EQ(enumText(GlyphShape::dot), QStringLiteral("_GlyphShape.dot"));
    EXPECT_EQ(enumText(GlyphShape::triangle), QStringLiteral("_GlyphShape.triangle"));
    EXPECT_EQ(enumText(GlyphShape::bar), QStringLiteral("_GlyphShape.bar"));
}
