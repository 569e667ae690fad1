/*
 * Measures whether text stays readable in both themes. For each theme it gathers the surfaces,
 * then pairs every listed text colour with them and compares the contrast with the ratio that
 * colour needs. A palette change that makes text too faint fails here, with the theme, the text
 * and the surface named.
 */
#include "support/pixel_checks.h"
#include "theme/app_colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace twk::theme;

using twk::test::contrastRatio;

// Every colour text is set in, against every surface text sits on, in both themes: body text
// 4.5:1; the status colours, which label in bold or large type, 3:1.
TEST(ThemeContrast, TextMeetsItsRatioOnEverySurface)
{
    struct Theme {
        const char *name;
        const AppColors &c;
    };
    for (const Theme &t : {Theme {"light", lightAppColors}, Theme {"dark", darkAppColors}}) {
        const AppColors &c = t.c;
        std::vector<std::pair<const char *, QRgb>> surfaces = {
            {"background", c.background}, {"surface", c.surface}, {"surfaceRaised", c.surfaceRaised}};
        // The gradient's own colours count as surfaces; the blends between them are not sampled.
        for (int i = 0; i < c.backgroundGradient.count; ++i)
            surfaces.emplace_back("backgroundGradient", c.backgroundGradient.colors[i]);
        struct Text {
            const char *name;
            QRgb color;
            double ratio;
            bool onHover; // also set on a hovered row
        };
        const Text texts[] = {
            {"textPrimary", c.textPrimary, 4.5, true},
            {"textSecondary", c.textSecondary, 4.5, true},
            {"textMuted", c.textMuted, 4.5, true},
            {"accent", c.accent, 4.5, false},
            {"error", c.error, 4.5, false},
            {"success", c.success, 3.0, false},
            {"warning", c.warning, 3.0, false},
        };
        for (const Text &text : texts) {
            // A copy for each text colour, so the hover surface added for one does not carry over
            // to the next.
            auto under = surfaces;
            if (text.onHover)
                under.emplace_back("surfaceHover", c.surfaceHover);
            for (const auto &[surface, color] : under) {
                // Meeting the ratio exactly is enough. A failure does not stop the loops, so one
                // run lists all the weak pairs.
                EXPECT_GE(contrastRatio(text.color, color), text.ratio)
                    << t.name << " " << text.name << " on " << surface;
            }
        }
    }
}
