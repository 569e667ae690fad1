/*
 * Gives ThemeController a brightness callback in place of the platform and checks the mode, the
 * dark flag and the colours it publishes. A change of mode is animated, so each test that makes
 * one waits for isAnimating() to turn false before it compares whole palettes.
 */
#include "theme/theme_controller.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace twk::theme;

TEST(ThemeController, StartsFollowingThePlatform)
{
    ThemeController dark([] { return true; });
    EXPECT_EQ(dark.mode(), ThemeController::Mode::System);
    EXPECT_TRUE(dark.isDarkMode());
    EXPECT_EQ(dark.state().colors, darkAppColors);

    ThemeController light([] { return false; });
    EXPECT_FALSE(light.isDarkMode());
    EXPECT_EQ(light.state().colors, lightAppColors);
}

TEST(ThemeController, ToggleFromDarkSystemGivesLightThenDark)
{
    ThemeController theme([] { return true; });
    // With System on a dark platform the first toggle picks Light, the opposite of what is shown;
    // the second picks Dark and does not return to System.
    theme.toggle();
    EXPECT_EQ(theme.mode(), ThemeController::Mode::Light);
    ASSERT_TRUE(twk::test::waitUntil([&] { return !theme.isAnimating(); }));
    EXPECT_EQ(theme.state().colors, lightAppColors);
    EXPECT_EQ(theme.state().textStyles, buildAppTextStyles(lightAppColors));

    theme.toggle();
    EXPECT_EQ(theme.mode(), ThemeController::Mode::Dark);
    ASSERT_TRUE(twk::test::waitUntil([&] { return !theme.isAnimating(); }));
    EXPECT_EQ(theme.state().colors, darkAppColors);
}

TEST(ThemeController, PlatformChangeReturnsToSystem)
{
    bool platformDark = false;
    ThemeController theme([&] { return platformDark; });
    theme.setMode(ThemeController::Mode::Dark);
    platformDark = false;
    // Drops the explicit Dark set above: the mode is System again, and isDarkMode() follows the
    // callback, which returns false.
    theme.platformBrightnessChanged();
    EXPECT_EQ(theme.mode(), ThemeController::Mode::System);
    EXPECT_FALSE(theme.isDarkMode());
    ASSERT_TRUE(twk::test::waitUntil([&] { return !theme.isAnimating(); }));
    EXPECT_EQ(theme.state().colors, lightAppColors);
}
