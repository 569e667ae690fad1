#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace twk::theme {

// The icon font's family as screens name it, and as Debian's package names it.
inline const QString kIconFamily = QStringLiteral("MaterialIcons");
inline const QString kInstalledIconFamily = QStringLiteral("Material Icons");

// Picks the glyph to draw for a Material Icons code point. Screens name icons
// in the icon set's newer numbering; Debian's font follows the older one, in
// which some of those numbers are missing and others draw a different icon.
// A screen then names the older number of the same icon as the fallback.
class IconGlyphs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The code point's text when the icon font follows the newer numbering and
    // has it, else the fallback's; without a fallback the code point as it is.
    Q_INVOKABLE QString glyph(int code, int fallback = 0) const;

    static bool hasGlyph(char32_t code);
    // Whether the icon font carries the newer numbering (probed by one of its icons).
    static bool hasNewerNumbering();
};

} // namespace twk::theme
