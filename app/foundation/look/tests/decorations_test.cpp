/*
 * Pins the colours, sizes and shadows of the shared decorations, first as C++ values and then
 * through the QML face that reads its roles from a palette object. The last tests turn to
 * ShadowLayer: how much room it reserves around a box, and where the painted shadow falls.
 */
#include "decorations.h"
#include "look_test_support.h"

#include <QJSEngine>

#include <gtest/gtest.h>

using namespace twk::look;
using twk::look::test::paintToImage;

namespace {
const QColor kInk(0x1A, 0x27, 0x25);
}

TEST(Decorations, CardShadowsByBrightness)
{
    // True yields no shadows at all, false a tight one and a wide one.
    EXPECT_TRUE(cardShadows(true).isEmpty());
    const ShadowList light = cardShadows(false);
    ASSERT_EQ(light.size(), 2);
    EXPECT_EQ(light[0], (BoxShadow {QColor(0x1A, 0x27, 0x25, 13), {0, 1}, 2, 0}));
    EXPECT_EQ(light[1], (BoxShadow {QColor(0x1A, 0x27, 0x25, 18), {0, 6}, 18, 0}));
}

TEST(Decorations, CardWithoutBrightnessHasNoShadow)
{
    const QColor surface(0x11, 0x1B, 0x20), border(0x1E, 0x33, 0x40);
    // Leaving out the third argument acts like true, so no shadow appears unless false is passed.
    const BoxDecoration card = cardDecoration(surface, border);
    EXPECT_EQ(card.color, surface);
    EXPECT_EQ(card.borderColor, border);
    EXPECT_EQ(card.radius, 16);
    EXPECT_TRUE(card.shadows.isEmpty());
    EXPECT_EQ(cardDecoration(surface, border, false).shadows, cardShadows(false));
}

TEST(Decorations, TableOfDecorationsAndShadows)
{
    const QColor a(1, 2, 3, 40), b(4, 5, 6, 77);
    EXPECT_EQ(panelDecoration(a, b, 8), (BoxDecoration {a, b, 8, {}}));
    EXPECT_EQ(outlinedSurfaceDecoration(a, b, 12), (BoxDecoration {a, b, 12, {}}));
    EXPECT_EQ(softShadow(a), (ShadowList {{a, {0, 4}, 20, 0}}));
    EXPECT_EQ(raisedShadow(a), (ShadowList {{a, {0, 6}, 28, 0}}));
    // Unlike cards, dialogs keep a shadow for both values; true makes it black, stronger in alpha
    // and less blurred.
    EXPECT_EQ(dialogShadow(false), (ShadowList {{QColor(0x1A, 0x27, 0x25, 36), {0, 12}, 40, 0}}));
    EXPECT_EQ(dialogShadow(true), (ShadowList {{QColor(0, 0, 0, 51), {0, 12}, 32, 0}}));
}

TEST(Decorations, GlowBlobShadowFollowsItsSize)
{
    // Size 500 gives a blur of 250, a half, and a spread of 125, a quarter. Opacity 0.08 of 255 is
    // 20.4, stored as alpha 20.
    const BoxShadow s = glowBlobShadow(QColor(0x00, 0xD4, 0xAA), 500, 0.08);
    EXPECT_EQ(s.color, QColor(0x00, 0xD4, 0xAA, 20));
    EXPECT_EQ(s.offset, QPointF(0, 0));
    EXPECT_EQ(s.blurRadius, 250);
    EXPECT_EQ(s.spread, 125);
}

TEST(Decorations, QmlFaceReadsRolesFromAnyPalette)
{
    QJSEngine js;
    Decorations decorations;
    // Roles given as colour names, as numbers (ARGB) or as colours all read alike.
    QJSValue palette = js.newObject();
    // Eight hex digits put alpha first, so this is opaque #111b20.
    palette.setProperty("surface", "#ff111b20");
    palette.setProperty("border", QJSValue(0xFF1E3340u));
    palette.setProperty("accentSoft", js.toScriptValue(QColor(0x00, 0xD4, 0xAA, 0x1F)));
    // Alpha comes first here too: 0x40, which the panel's border must keep.
    palette.setProperty("accentBorder", "#4000d4aa");
    const QVariantMap card = decorations.cardDecoration(palette);
    EXPECT_EQ(card.value("color").value<QColor>(), QColor(0x11, 0x1B, 0x20));
    EXPECT_EQ(card.value("borderColor").value<QColor>(), QColor(0x1E, 0x33, 0x40));
    EXPECT_EQ(card.value("borderWidth").toDouble(), 1.0);
    EXPECT_TRUE(card.value("shadows").toList().isEmpty());
    // The false has to pass through the QML face as well, giving the two light shadows.
    EXPECT_EQ(decorations.cardDecoration(palette, false).value("shadows").toList().size(), 2);
    const QVariantMap panel = decorations.panelDecoration(palette, 8);
    EXPECT_EQ(panel.value("color").value<QColor>(), QColor(0x00, 0xD4, 0xAA, 0x1F));
    EXPECT_EQ(panel.value("borderColor").value<QColor>(), QColor(0x00, 0xD4, 0xAA, 0x40));
    EXPECT_EQ(panel.value("radius").toDouble(), 8.0);
}

TEST(Decorations, ShadowsRoundTripThroughVariants)
{
    const ShadowList shadows = cardShadows(false);
    EXPECT_EQ(shadowsFromVariant(toVariantList(shadows)), shadows);
}

// No shadows need no margin. For the soft shadow the sum is 3 × 12.047 + 5 = 41.14, rounded up to
// 42 so that no edge is cut off.
TEST(ShadowLayer, MarginCoversBlurSpreadAndOffset)
{
    EXPECT_EQ(ShadowLayer::marginFor({}), 0);
    // 3σ of a 20 px blur (σ = 12.05) plus the 4 px offset and a pixel of slack.
    EXPECT_EQ(ShadowLayer::marginFor(softShadow(Qt::black)), std::ceil(3 * (20 * 0.57735 + 0.5) + 4 + 1));
}

TEST(ShadowLayer, ShadowFallsBelowTheBoxByItsOffset)
{
    // The box spans y 40 to 100, so the samples at y 110 and y 30 both lie 10 px outside it. Only
    // the offset can make them differ.
    const QRectF box(40, 40, 100, 60);
    const ShadowList shadows = dialogShadow(false);
    const QImage img = paintToImage(
        {180, 160}, 1, [&](QPainter &p, QSizeF) { ShadowLayer::paintShadows(p, box, 16, false, shadows); });
    // The shadow is shifted 12 px down: darker under the box than above it.
    EXPECT_GT(img.pixelColor(90, 110).alpha(), img.pixelColor(90, 30).alpha());
    // The shadow is painted beneath the box too, not just around it.
    EXPECT_GT(img.pixelColor(90, 70).alpha(), 0);
}
