/*
 * Tests the orb drawing from its fixed particle table up to the finished image. Placement tests
 * compare orbParticlePlacement with the table in a 320-unit square centred on (160, 160). Image
 * tests paint whole orbs and compare pixels between themes, emphasis and box shapes. The last test
 * keeps one OrbSprites across several drawings and uses its render counter to tell reuse from
 * redrawing.
 */
#include "look_test_support.h"
#include "orb_painter.h"

#include <gtest/gtest.h>

using namespace twk::look;
using twk::look::test::colorDistance;
using twk::look::test::paintToImage;

TEST(OrbIllustration, ParticleTableAsDrawn)
{
    const auto &table = orbParticles();
    // The size is asserted first because the lines below index the table and take its ends.
    ASSERT_EQ(table.size(), 22u);
    EXPECT_EQ(table.front().offset, QPointF(-12, -52));
    EXPECT_EQ(table.front().shape, GlyphShape::ring);
    EXPECT_EQ(table[3].shape, GlyphShape::bar);
    EXPECT_DOUBLE_EQ(table[3].rotation, -0.6);
    EXPECT_EQ(table.back().offset, QPointF(-150, 120));
    EXPECT_DOUBLE_EQ(table.back().phase, 0.58);
    int dots = 0;
    for (const auto &p : table) {
        if (p.shape == GlyphShape::dot) {
            ++dots;
            // A dot has no rotation in the table, and OnlyDotsNeverTurn relies on that when it
            // expects exactly zero later in the cycle.
            EXPECT_EQ(p.rotation, 0.0);
            EXPECT_LE(p.size, 2.4);
        }
    }
    EXPECT_EQ(dots, 9);
}

TEST(OrbIllustration, EveryParticleStartsAtItsTablePlace)
{
    const auto &table = orbParticles();
    for (int i = 0; i < int(table.size()); ++i) {
        SCOPED_TRACE(i);
        const auto at = orbParticlePlacement(i, 0, 0);
        // Offsets count from the centre of the square, so the first particle, at (−12, −52),
        // starts at (148, 108).
        EXPECT_NEAR(at.centre.x(), 160 + table[size_t(i)].offset.x(), 1e-9);
        EXPECT_NEAR(at.centre.y(), 160 + table[size_t(i)].offset.y(), 1e-9);
        EXPECT_DOUBLE_EQ(at.rotation, table[size_t(i)].rotation);
        EXPECT_GT(at.opacity, 0.0);
        EXPECT_LE(at.opacity, 1.0);
    }
}

TEST(OrbIllustration, OnlyDotsNeverTurn)
{
    const auto &table = orbParticles();
    for (int i = 0; i < int(table.size()); ++i) {
        const auto at = orbParticlePlacement(i, 0.3, 0.25);
        if (table[size_t(i)].shape == GlyphShape::dot)
            EXPECT_EQ(at.rotation, 0.0) << i;
        else
            EXPECT_NE(at.rotation, table[size_t(i)].rotation) << i;
        // Particles drift but stay near their place.
        EXPECT_LT(QLineF(at.centre, QPointF(160, 160) + table[size_t(i)].offset).length(), 15.0) << i;
    }
    // The long cycle closes on itself.
    const auto start = orbParticlePlacement(4, 0, 0);
    // With both cycles at 1 the particle is back where it was at 0, so an animation that wraps
    // around shows no jump.
    const auto end = orbParticlePlacement(4, 1, 1);
    EXPECT_NEAR(start.centre.x(), end.centre.x(), 1e-9);
    EXPECT_NEAR(start.centre.y(), end.centre.y(), 1e-9);
}

TEST(OrbIllustration, ThemeSwitchesMixAndGlowFactors)
{
    const QColor lightAccent(0x1F, 0x8A, 0x6B);
    // By channel the mix gives 31 − 1.5 = 29.5, 138 − 23.4 = 114.6 and 107 − 17.1 = 89.9, rounded
    // to 30, 115 and 90.
    const OrbTint light = orbTint(lightAccent, false);
    // 30 % of the way from (31, 138, 107) to (26, 60, 50).
    EXPECT_EQ(light.accent, QColor(30, 115, 90));
    EXPECT_DOUBLE_EQ(light.glowA, 1.6);
    EXPECT_DOUBLE_EQ(light.glowB, 1.3);
    const QColor darkAccent(0x00, 0xD4, 0xAA);
    const OrbTint dark = orbTint(darkAccent, true);
    // The dark theme takes the accent as it is and leaves both glow factors at 1.
    EXPECT_EQ(dark.accent, darkAccent);
    EXPECT_DOUBLE_EQ(dark.glowA, 1.0);
    EXPECT_DOUBLE_EQ(dark.glowB, 1.0);
}

TEST(OrbIllustration, FillsItsBoxCentred)
{
    // A height of 160 halves the 320 square, which then covers x 240 to 400 of the 640. Columns 10
    // and 630 are far outside it.
    const OrbInputs in {QColor(0x00, 0xD4, 0xAA), true, false, 0, 0, 0};
    // A wide box: the 320 square is scaled to the height and centred.
    const QImage img = paintToImage({640, 160}, 1, [&](QPainter &p, QSizeF s) { paintOrb(p, s, in); });
    EXPECT_GT(img.pixelColor(320, 80).alpha(), 100); // the sphere
    EXPECT_EQ(img.pixelColor(10, 80).alpha(), 0); // far left of the square
    EXPECT_EQ(img.pixelColor(630, 80).alpha(), 0);
}

TEST(OrbIllustration, EmphasisAndThemeChangeTheDrawing)
{
    const QColor accent(0x00, 0xD4, 0xAA);
    // The accent and the three animation values are the same for each image, so a difference
    // between two of them comes from the theme or the emphasis alone.
    auto render = [&](bool dark, bool emphasis) {
        const OrbInputs in {accent, dark, emphasis, 0.25, 0.1, 0.25};
        return paintToImage({320, 320}, 1, [&](QPainter &p, QSizeF s) { paintOrb(p, s, in); });
    };
    const QImage plain = render(true, false);
    const QImage emphasised = render(true, true);
    const QImage light = render(false, false);
    // Halo halfway out: stronger with emphasis, stronger in the light theme.
    EXPECT_GT(emphasised.pixelColor(160, 60).alpha(), plain.pixelColor(160, 60).alpha());
    EXPECT_GT(light.pixelColor(160, 60).alpha(), plain.pixelColor(160, 60).alpha());
    EXPECT_GT(colorDistance(light.pixelColor(160, 160), plain.pixelColor(160, 160)), 10);
}

TEST(OrbIllustration, ItemRepaintsWhenTheThemeFlips)
{
    OrbPainter item;
    int changes = 0;
    QObject::connect(&item, &OrbPainter::inputsChanged, [&] { ++changes; });
    item.setDark(true); // already dark
    item.setDark(false);
    item.setPulse(0.5);
    item.setPulse(0.5);
    // Four setter calls give two signals: the first setDark and the second setPulse repeat the
    // value already held.
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(item.dark());
}

// The blurred parts are drawn once per tint and scale: later steps only
// place them, and draw what a fresh drawing of that step would.
TEST(OrbIllustration, StepsReuseTheSpritesAndDrawTheSame)
{
    const QColor accent(0x00, 0xD4, 0xAA);
    OrbSprites sprites;
    const auto step = [&](OrbSprites &with, const OrbInputs &in, double scale = 1) {
        return paintToImage({320, 320}, scale, [&](QPainter &p, QSizeF s) { paintOrb(p, s, in, with); });
    };
    step(sprites, {accent, true, false, 0.1, 0.05, 0});
    const int first = sprites.renders();
    // The first drawing fills each slot once, which is the base for the counts below.
    EXPECT_EQ(first, OrbSprites::kSlots);

    // Emphasis and all three animation values differ from the first step, while accent, theme and
    // scale do not. None of the values that changed may cause the sprites to be drawn again.
    const OrbInputs later {accent, true, true, 0.6, 0.4, 0.3};
    const QImage reused = step(sprites, later);
    EXPECT_EQ(sprites.renders(), first) << "a step drew its sprites again";
    OrbSprites fresh;
    // QImage compares pixel contents, so a reused sprite has to give exactly the same picture as a
    // new one, with no tolerance.
    EXPECT_EQ(reused, step(fresh, later));

    // A new tint, theme or scale draws them anew, and with the new look.
    struct Case {
        const char *what;
        OrbInputs in;
        double scale;
    };
    // The order matters because `sprites` carries over from case to case. Each case changes one
    // thing against the drawing before it: first the accent, then the theme with that accent, then
    // the scale with both.
    const Case cases[] = {
        {"accent", {QColor(0xE0, 0x40, 0x40), true, true, 0.6, 0.4, 0.3}, 1},
        {"theme", {QColor(0xE0, 0x40, 0x40), false, true, 0.6, 0.4, 0.3}, 1},
        {"scale", {QColor(0xE0, 0x40, 0x40), false, true, 0.6, 0.4, 0.3}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = sprites.renders();
        const QImage drawn = step(sprites, c.in, c.scale);
        // A change replaces the full set, so the counter rises by kSlots each time and never by a
        // part of it.
        EXPECT_EQ(sprites.renders(), before + OrbSprites::kSlots);
        OrbSprites other;
        EXPECT_EQ(drawn, step(other, c.in, c.scale));
    }
}
