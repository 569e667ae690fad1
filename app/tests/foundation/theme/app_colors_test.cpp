/*
 * Fixes the values of the light and dark palettes and the text styles built from them, and the
 * rules for blending between two themes. Blending takes a source, an optional target and a
 * position from 0 to 1. Colours and numbers move gradually, while gradients and font families
 * switch over at the halfway point.
 */
#include "theme/app_colors.h"
#include "theme/app_text_styles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace twk::theme;

namespace {

// Pairs a colour's name with a pointer to its member, so a loop can read the same field from
// several palettes and name it on failure.
struct Field {
    const char *name;
    QRgb AppColors::*member;
};

// The field list calls the macro once per colour, giving its name as text and its member pointer.
// A colour added to that list joins the blending test without further work.
const Field kFields[] = {
#define TWK_FIELD(n) {#n, &AppColors::n},
    TWK_APP_COLOR_FIELDS(TWK_FIELD)
#undef TWK_FIELD
};

} // namespace

TEST(AppColors, PalettesHoldTheTabledValues)
{
    // Values are written as alpha, red, green, blue, so 0x29 at the front of accentSoft is its
    // alpha.
    EXPECT_EQ(lightAppColors.background, 0xFFEBF1EDu);
    EXPECT_EQ(darkAppColors.background, 0xFF0B1215u);
    EXPECT_EQ(lightAppColors.accentSoft, 0x291F8A6Bu);
    EXPECT_EQ(darkAppColors.errorBorder, 0x40FF6B6Bu);
    EXPECT_EQ(lightAppColors.shadowTint, 0x141A2725u);
    EXPECT_EQ(darkAppColors.barrier, 0xCC0B1215u);
    EXPECT_EQ(lightAppColors.backgroundGradient.count, 3);
    EXPECT_EQ(lightAppColors.backgroundGradient.stops, darkAppColors.backgroundGradient.stops);
    EXPECT_EQ(darkAppColors.accentGradient.colors[0], 0xFF00D4AAu);
    EXPECT_EQ(darkAppColors.accentGradient.colors[1], 0xFF00B894u);
    // Adding or removing a colour field means changing this count.
    EXPECT_EQ(std::size(kFields), 23u);
}

TEST(AppColors, EndsOfTheInterpolationAreThePalettes)
{
    // The ends must match exactly, with no rounding left over from the blend.
    EXPECT_EQ(lerpAppColors(lightAppColors, darkAppColors, 0.0), lightAppColors);
    EXPECT_EQ(lerpAppColors(lightAppColors, darkAppColors, 1.0), darkAppColors);
}

TEST(AppColors, GradientsSwitchAtHalfwayWhileColoursBlend)
{
    const AppColors before = lerpAppColors(lightAppColors, darkAppColors, 0.49);
    EXPECT_EQ(before.accentGradient, lightAppColors.accentGradient);
    EXPECT_EQ(before.backgroundGradient, lightAppColors.backgroundGradient);

    const AppColors half = lerpAppColors(lightAppColors, darkAppColors, 0.5);
    EXPECT_EQ(half.accentGradient, darkAppColors.accentGradient);
    EXPECT_EQ(half.backgroundGradient, darkAppColors.backgroundGradient);
    for (const Field &f : kFields) {
        const QRgb a = lightAppColors.*f.member, b = darkAppColors.*f.member, m = half.*f.member;
        for (int shift : {24, 16, 8, 0}) {
            const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF, cm = (m >> shift) & 0xFF;
            // Doubling avoids fractions and accepts either way of rounding a half. For 10 and 13
            // the sum is 23, and a middle of 11 or 12 gives 22 or 24, both within 1.
            EXPECT_LE(std::abs(2 * cm - (ca + cb)), 1) << f.name;
        }
    }
}

TEST(AppColors, TranslucentFieldsKeepTheirAlpha)
{
    // The light value has alpha 0x29, so 0x24 shows that alpha is blended too and not reset to
    // opaque.
    EXPECT_EQ(qAlpha(lerpAppColors(lightAppColors, darkAppColors, 0.5).accentSoft), 0x24);
}

TEST(AppColors, NanTakesTheTargetAndNoTargetKeepsTheSource)
{
    // A position that is not a number counts as arrived at the target, gradients included.
    EXPECT_EQ(lerpAppColors(lightAppColors, darkAppColors, NAN), darkAppColors);
    EXPECT_EQ(lerpAppColors(lightAppColors, std::nullopt, 0.7), lightAppColors);
}

TEST(AppColors, SuccessAndAccentAreSeparateFields)
{
    // Both colours start out equal in the light palette, so only changing one shows that they are
    // stored apart.
    AppColors c = lightAppColors;
    EXPECT_EQ(c.success, c.accent);
    c.accent = 0xFF000000;
    EXPECT_EQ(c.success, lightAppColors.success);
}

TEST(AppTextStyles, BuiltFromThePalette)
{
    const AppTextStyles s = buildAppTextStyles(darkAppColors);
    EXPECT_EQ(s.display.family, QStringLiteral("Outfit"));
    EXPECT_EQ(s.display.size, 36);
    EXPECT_EQ(s.display.weight, 700);
    EXPECT_EQ(s.display.letterSpacing, -0.5);
    EXPECT_EQ(s.display.height, 1.15);
    EXPECT_EQ(s.bodyLarge.color, darkAppColors.textSecondary);
    // An unset colour is different from black or transparent: the style leaves the choice open.
    EXPECT_FALSE(s.button.color.has_value());
    EXPECT_FALSE(s.link.letterSpacing.has_value());
    EXPECT_EQ(s.brand.color, darkAppColors.accent);
    EXPECT_EQ(s.overline.letterSpacing, 0.8);
}

TEST(AppTextStyles, InterpolateNumbersAndColours)
{
    const AppTextStyles light = buildAppTextStyles(lightAppColors);
    const AppTextStyles dark = buildAppTextStyles(darkAppColors);
    EXPECT_EQ(lerpAppTextStyles(light, dark, 0.0), light);
    EXPECT_EQ(lerpAppTextStyles(light, dark, 1.0), dark);
    EXPECT_EQ(lerpAppTextStyles(light, std::nullopt, 0.5), light);
    const AppTextStyles half = lerpAppTextStyles(light, dark, 0.5);
    EXPECT_EQ(half.body.color, lerpRgba(lightAppColors.textPrimary, darkAppColors.textPrimary, 0.5));
    EXPECT_EQ(half.body.size, 14);
    // Blending two styles without a colour must not invent one.
    EXPECT_FALSE(half.buttonLarge.color.has_value());

    AppTextStyle a = light.title, b = light.title;
    b.size = 20;
    b.family = QStringLiteral("Other");
    // The title size is 18, so a quarter of the way to 20 is 18 + 0.25 * 2 = 18.5.
    EXPECT_DOUBLE_EQ(lerpAppTextStyle(a, b, 0.25).size, 18.5);
    // Names cannot be mixed, so the family stays with the source at 0.49 and changes at exactly
    // 0.5.
    EXPECT_EQ(lerpAppTextStyle(a, b, 0.49).family, QStringLiteral("Outfit"));
    EXPECT_EQ(lerpAppTextStyle(a, b, 0.5).family, QStringLiteral("Other"));
}
