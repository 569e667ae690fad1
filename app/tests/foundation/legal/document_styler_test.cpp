#include "legal/document_styler.h"
#include "theme/app_text_styles.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

using namespace twk;
using twk::legal::DocumentStyler;

namespace {

// The character format at the first occurrence of `word`.
QTextCharFormat formatAt(const QTextDocument &doc, const QString &word)
{
    const QTextCursor found = doc.find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    QTextCursor c(found);
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

QTextBlockFormat blockAt(const QTextDocument &doc, const QString &word)
{
    return doc.find(word).block().blockFormat();
}

} // namespace

TEST(DocumentStyler, StylesMarkdownElementsFromTheTheme)
{
    const theme::AppColors colors = theme::darkAppColors;
    const theme::AppTextStyles styles = theme::buildAppTextStyles(colors);
    QTextDocument doc;
    doc.setMarkdown("# Alpha\n\n## Bravo\n\n### Charlie\n\nPlain **strong** *soft* `snippet` "
                    "[link](https://example.org)\n\n- listed\n\n> quoted\n");
    DocumentStyler::style(doc, colors, styles);

    struct Case {
        const char *word;
        int pixelSize;
        int weight;
        QRgb color;
    };
    const Case cases[] = {
        {"Alpha", 22, 700, colors.textPrimary},
        {"Bravo", 17, 700, colors.textPrimary},
        {"Charlie", 15, 700, colors.textPrimary},
        {"Plain", 14, 400, colors.textSecondary},
        {"strong", 14, 600, colors.textPrimary},
        {"listed", 14, 400, colors.textSecondary},
        {"link", 14, 400, colors.accent},
    };
    for (const Case &c : cases) {
        const QTextCharFormat f = formatAt(doc, c.word);
        EXPECT_EQ(f.intProperty(QTextFormat::FontPixelSize), c.pixelSize) << c.word;
        EXPECT_EQ(f.fontWeight(), c.weight) << c.word;
        EXPECT_EQ(f.foreground().color().rgba(), c.color) << c.word;
    }
    EXPECT_TRUE(formatAt(doc, "soft").fontItalic());
    EXPECT_TRUE(formatAt(doc, "link").fontUnderline());
    EXPECT_EQ(formatAt(doc, "link").anchorHref(), "https://example.org");
    EXPECT_EQ(formatAt(doc, "snippet").fontFamilies().toStringList(), QStringList {"monospace"});
    EXPECT_EQ(formatAt(doc, "snippet").background().color().rgba(), colors.surface);

    const QTextBlockFormat paragraph = blockAt(doc, "Plain");
    EXPECT_EQ(paragraph.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    EXPECT_DOUBLE_EQ(paragraph.lineHeight(), 170);
    EXPECT_EQ(blockAt(doc, "quoted").background().color().rgba(), colors.surface);
}

TEST(DocumentStyler, HtmlKeepsTheStyles)
{
    const theme::AppColors colors = theme::lightAppColors;
    DocumentStyler styler;
    const QString html = styler.html(
        "Some **bold** words.", theme::ThemeColors(colors), theme::ThemeTextStyles(theme::buildAppTextStyles(colors)));
    EXPECT_TRUE(html.contains("line-height:170%")) << html.toStdString();
    EXPECT_TRUE(html.contains("font-weight:600")) << html.toStdString();
    EXPECT_TRUE(html.contains(QColor::fromRgba(colors.textPrimary).name())) << html.toStdString();
}
