#include "theme/icon_glyphs.h"

#include <QDebug>
#include <QFont>
#include <QRawFont>

namespace twk::theme {

namespace {

// A number that only the newer numbering assigns.
constexpr char32_t kNewerNumberingProbe = 0xF636;

QString textOf(char32_t code)
{
    return QString::fromUcs4(&code, 1);
}

} // namespace

bool IconGlyphs::hasGlyph(char32_t code)
{
    QFont font(kIconFamily);
    font.setPixelSize(16);
    // Without the icon font the match is another family, which proves nothing.
    const QRawFont raw = QRawFont::fromFont(font);
    return raw.isValid() && raw.familyName().compare(kInstalledIconFamily, Qt::CaseInsensitive) == 0 &&
        raw.supportsCharacter(code);
}

bool IconGlyphs::hasNewerNumbering()
{
    return hasGlyph(kNewerNumberingProbe);
}

QString IconGlyphs::glyph(int code, int fallback) const
{
    if (fallback <= 0 || (hasNewerNumbering() && hasGlyph(char32_t(code))))
        return textOf(char32_t(code));
    return textOf(char32_t(fallback));
}

const NamedGlyph *IconGlyphs::find(QStringView name)
{
    for (const NamedGlyph &g : kNamedGlyphs) {
        if (name == QLatin1String(g.name))
            return &g;
    }
    return nullptr;
}

QString IconGlyphs::named(const QString &name) const
{
    if (name.isEmpty())
        return {};
    const NamedGlyph *g = find(name);
    if (!g) {
        qWarning().noquote() << "IconGlyphs: no icon is named" << name;
        return {};
    }
    return glyph(int(g->code), int(g->fallback));
}

} // namespace twk::theme
