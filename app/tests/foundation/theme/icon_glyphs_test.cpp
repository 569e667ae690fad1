#include "theme/icon_glyphs.h"

#include "app_entry.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

using twk::theme::IconGlyphs;

TEST(IconGlyphs, FallsBackOnlyForCodePointsTheFontLacks)
{
    if (!twk::app::aliasIconFamily())
        GTEST_SKIP() << "no installed icon font";
    if (IconGlyphs::hasNewerNumbering())
        GTEST_SKIP() << "this icon font follows the newer numbering";
    struct Case {
        int code, fallback;
        char16_t expected;
    };
    const Case cases[] = {
        {0xF7AD, 0xE90E, 0xE90E}, // missing from the older numbering
        {0xE16A, 0xE5CD, 0xE5CD}, // present there, but another icon
        {0xE0BE, 0, 0xE0BE}, // no fallback named: the code point as it is
        {0xF7AD, 0, 0xF7AD},
    };
    IconGlyphs glyphs;
    for (const Case &c : cases)
        EXPECT_EQ(glyphs.glyph(c.code, c.fallback), QString(QChar(c.expected))) << std::hex << c.code;
    // Every fallback is a glyph the installed font has.
    for (const Case &c : cases) {
        if (c.fallback > 0) {
            EXPECT_TRUE(IconGlyphs::hasGlyph(char32_t(c.fallback))) << std::hex << c.fallback;
        }
    }
    EXPECT_FALSE(IconGlyphs::hasGlyph(0xF7AD));
}

// Every named icon draws something with the installed font: its fallback
// (or, without one, its own number) is a glyph of that font.
TEST(IconGlyphs, EveryNamedIconHasAGlyphInTheInstalledFont)
{
    if (!twk::app::aliasIconFamily())
        GTEST_SKIP() << "no installed icon font";
    if (IconGlyphs::hasNewerNumbering())
        GTEST_SKIP() << "this icon font follows the newer numbering";
    for (const twk::theme::NamedGlyph &g : twk::theme::kNamedGlyphs) {
        const char32_t drawn = g.fallback ? g.fallback : g.code;
        EXPECT_TRUE(IconGlyphs::hasGlyph(drawn)) << g.name << " " << std::hex << unsigned(drawn);
    }
}

// The test above covers what the table draws; this one that nothing draws the icon font by
// number around it (a code point the installed font lacks shows as a missing-glyph box).
TEST(IconGlyphs, ScreensDrawTheIconFontOnlyThroughTheTable)
{
    const QRegularExpression byNumber(QStringLiteral(
        R"(fromCodePoint\s*\(|fromUcs4\s*\(|\\u[eEfF][0-9a-fA-F]{3}|font\.family\s*:\s*"Material ?Icons")"));
    QStringList offenders;
    QDirIterator it(QStringLiteral(TWK_APP_SOURCE_DIR), {QStringLiteral("*.qml"), QStringLiteral("*.cpp")}, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The one component that draws icons, the table's own code, and the tests.
        if (path.endsWith(QLatin1String("/look/qml/Icon.qml")) || path.endsWith(QLatin1String("/icon_glyphs.cpp")) ||
            path.contains(QLatin1String("/tests/")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        if (byNumber.match(text).hasMatch())
            offenders << path;
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QLatin1Char('\n')).toStdString();
}
