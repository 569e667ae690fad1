/*
 * Turns Markdown into themed HTML: Qt parses the text into a QTextDocument, style() restyles it in
 * place, and html() writes the result out. For each block, style() sets the block format first and
 * then gives the text fragments new character formats. Those are built from nothing, so only the
 * traits copied over by hand, such as italics or links, survive from the parsed text.
 */
#include "legal/document_styler.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace twk::legal {

namespace {

constexpr double kBodyLineHeight = 1.7;

struct BlockLook {
    theme::AppTextStyle style;
    QRgb color = 0;
};

// Level 0 is ordinary text and takes the default branch. Levels 3 to 6 look alike; the sizes 17
// and 15 replace those of the theme styles.
BlockLook blockLook(int headingLevel, const theme::AppColors &c, const theme::AppTextStyles &s)
{
    switch (headingLevel) {
    case 1:
        return {s.titleLarge, c.textPrimary};
    case 2: {
        theme::AppTextStyle t = s.title;
        t.size = 17;
        return {t, c.textPrimary};
    }
    case 3:
    case 4:
    case 5:
    case 6: {
        theme::AppTextStyle t = s.titleSmall;
        t.size = 15;
        return {t, c.textPrimary};
    }
    default: {
        theme::AppTextStyle t = s.body;
        t.height = kBodyLineHeight;
        return {t, c.textSecondary};
    }
    }
}

// The presence of either property is enough, whatever its value.
bool isCodeBlock(const QTextBlockFormat &f)
{
    return f.hasProperty(QTextFormat::BlockCodeFence) || f.hasProperty(QTextFormat::BlockCodeLanguage);
}

} // namespace

void DocumentStyler::style(QTextDocument &document, const theme::AppColors &c, const theme::AppTextStyles &s)
{
    // Groups all changes, including those made through the other cursors, into one edit of the
    // document.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat bf = block.blockFormat();
        const BlockLook look = blockLook(bf.headingLevel(), c, s);
        const bool code = isCodeBlock(bf);
        const bool quote = bf.intProperty(QTextFormat::BlockQuoteLevel) > 0;
        // Qt wants a percentage here: the body's 1.7 becomes 170. A style without a height leaves
        // the parsed line height alone.
        if (look.style.height)
            bf.setLineHeight(*look.style.height * 100, QTextBlockFormat::ProportionalHeight);
        // Headings open a new section: room above, a little below.
        if (bf.headingLevel() > 0) {
            bf.setTopMargin(block == document.begin() ? 0 : 14);
            bf.setBottomMargin(4);
        }
        if (code || quote) {
            bf.setBackground(QColor::fromRgba(c.surface));
            bf.setLeftMargin(12);
            bf.setRightMargin(12);
        }
        if (quote)
            bf.setIndent(0);
        // Comes after the surface fill, which writes the same property, so a rule inside a quote
        // gets the border colour.
        if (bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            bf.setProperty(QTextFormat::BackgroundBrush, QColor::fromRgba(c.border));
        QTextCursor blockCursor(block);
        // Replaces the whole format; `bf` began as a copy of it, so what was not touched, such as
        // the heading level, stays.
        blockCursor.setBlockFormat(bf);

        // Restyling merges fragments, so they are collected before any change.
        struct Span {
            int position;
            int length;
            QTextCharFormat format;
        };
        QList<Span> spans;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                spans.append({fragment.position(), fragment.length(), fragment.charFormat()});
        }
        for (const Span &span : spans) {
            const QTextCharFormat &old = span.format;
            QTextCharFormat cf;
            const bool inlineCode =
                code || old.fontFixedPitch() || old.fontFamilies().toStringList().contains(QStringLiteral("monospace"));
            // Code inside a sentence takes the small body style, while a code block keeps the size
            // of its block and changes only the font family.
            const theme::AppTextStyle &base = inlineCode && !code ? s.bodySmall : look.style;
            cf.setFontFamilies({inlineCode ? QStringLiteral("monospace") : base.family});
            // Fractions are cut off: 15.5 becomes 15.
            cf.setProperty(QTextFormat::FontPixelSize, int(base.size));
            cf.setFontWeight(base.weight);
            if (base.letterSpacing && !inlineCode) {
                cf.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                cf.setFontLetterSpacing(*base.letterSpacing);
            }
            QRgb color = look.color;
            if (old.fontItalic())
                cf.setFontItalic(true);
            // Bold body text gets weight 600 and the primary colour. Headings are left out, since
            // they have a weight of their own.
            if (old.fontWeight() >= QFont::DemiBold && bf.headingLevel() == 0) {
                cf.setFontWeight(600);
                color = c.textPrimary;
            }
            if (old.fontStrikeOut())
                cf.setFontStrikeOut(true);
            // Follows the bold case so that a bold link ends up in the accent colour.
            if (old.isAnchor()) {
                cf.setAnchor(true);
                cf.setAnchorHref(old.anchorHref());
                cf.setFontUnderline(true);
                color = c.accent;
            }
            if (inlineCode && !code)
                cf.setBackground(QColor::fromRgba(c.surface));
            cf.setForeground(QColor::fromRgba(color));
            // Formatting changes no text, so the collected positions still hold for every later
            // span.
            QTextCursor fc(&document);
            fc.setPosition(span.position);
            fc.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
            fc.setCharFormat(cf);
        }
    }
    cursor.endEditBlock();
}

QString DocumentStyler::html(
    const QString &markdown, const theme::ThemeColors &colors, const theme::ThemeTextStyles &styles) const
{
    QTextDocument document;
    // Qt reads GitHub's Markdown dialect by default, which is where struck-out text comes from.
    document.setMarkdown(markdown);
    style(document, colors.value(), styles.value());
    return document.toHtml();
}

} // namespace twk::legal
