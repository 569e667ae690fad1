#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace twk::theme {

// The icon font's family as screens name it, and as Debian's package names it.
inline const QString kIconFamily = QStringLiteral("MaterialIcons");
inline const QString kInstalledIconFamily = QStringLiteral("Material Icons");

// The icons the screens use, by name: the code point in the icon set's newer
// numbering and, where Debian's font lacks it or draws another icon there,
// the older number of the same icon. QML names icons only through this table
// (`Icon { name: "close" }`), never by number.
struct NamedGlyph {
    const char *name;
    char32_t code;
    char32_t fallback; // 0: the code point is the same in both numberings
};

inline constexpr NamedGlyph kNamedGlyphs[] = {
    {"legal", 0xF7AD, 0xE90E}, {"close", 0xF647, 0xE5CD}, {"clear", 0xE16A, 0xE5CD}, {"document", 0xEFAE, 0xE873},
    {"privacy", 0xF379, 0xE8E8}, {"code", 0xF653, 0xE86F}, {"info", 0xF674, 0xE88F}, {"errorOutline", 0xF64E, 0xE001},
    {"error", 0xE000, 0}, {"scrollDown", 0xF0346, 0xE313}, {"checkCircle", 0xE156, 0xE86C}, {"email", 0xE0BE, 0},
    {"lock", 0xE897, 0}, {"visibility", 0xE8F4, 0}, {"visibilityOff", 0xE8F5, 0}, {"back", 0xE5C4, 0},
    {"update", 0xE637, 0xE8D7}, // system_update_alt
    {"warningRounded", 0xF02A0, 0xF083}, // warning_amber_rounded
    {"backRounded", 0xF572, 0xE5C4}, // arrow_back_rounded
};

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
    // The glyph of a name of kNamedGlyphs; an unknown name is a programming
    // error, reported as a warning (the QML load tests fail on it) and drawn as nothing.
    Q_INVOKABLE QString named(const QString &name) const;
    static const NamedGlyph *find(QStringView name);

    static bool hasGlyph(char32_t code);
    // Whether the icon font carries the newer numbering (probed by one of its icons).
    static bool hasNewerNumbering();
};

} // namespace twk::theme
