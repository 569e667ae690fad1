#include "app_entry.h"
#include "theme/icon_glyphs.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

// Glyphs the sign-in screen draws: the e-mail and password field icons and the
// visibility toggle in both states.
TEST(IconFont, ScreensFamilyResolvesToTheInstalledFont)
{
    const QString dir = QStringLiteral(TWK_TEST_FONTS_DIR);
    if (!QFileInfo::exists(dir + "/MaterialIcons-Regular.ttf"))
        GTEST_SKIP() << "MaterialIcons-Regular.ttf not staged in " << dir.toStdString();
    twk::app::loadFonts(dir);
    ASSERT_TRUE(twk::app::aliasIconFamily());

    QFont font(twk::theme::kIconFamily);
    font.setPixelSize(20);
    EXPECT_EQ(QFontInfo(font).family(), twk::theme::kInstalledIconFamily);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName().compare(twk::theme::kInstalledIconFamily, Qt::CaseInsensitive), 0)
        << raw.familyName().toStdString();
    for (char32_t code : {0xE0BEu, 0xE897u, 0xE8F4u, 0xE8F5u})
        EXPECT_TRUE(raw.supportsCharacter(code)) << std::hex << unsigned(code);
    // Loading again adds no second substitution.
    twk::app::loadFonts(dir);
    EXPECT_EQ(QFont::substitutes(twk::theme::kIconFamily).size(), 1);
}
