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
    {"timer", 0xF012B, 0xE425}, {"timerOutlined", 0xF44A, 0xE425}, {"allInclusive", 0xF55C, 0xEB3D}, // duration
    {"checkCircleRounded", 0xF635, 0xE86C}, {"checkCircleOutline", 0xF634, 0xE92D}, {"check", 0xF636, 0xE5CA},
    {"arrowBack", 0xF572, 0xE5C4}, {"arrowForward", 0xF57A, 0xE5C8}, {"bolt", 0xF5CA, 0xEA0B},
    {"autoStories", 0xF59C, 0xE666}, {"work", 0xF02C6, 0xE8F9}, {"palette", 0xF24F, 0xE40A},
    {"selfImprovement", 0xF0144, 0xEA78}, {"science", 0xF33D, 0xEA4B}, {"trendingUp", 0xF0254, 0xE8E5},
    {"historyEdu", 0xF101, 0xEA3E}, {"gavel", 0xF7AD, 0xE90E}, {"localHospital", 0xF17E, 0xE548},
    {"translate", 0xF0250, 0xE8E2}, {"brush", 0xEF6B, 0xE3AE}, {"headphones", 0xF8ED, 0xF01F},
    {"podcasts", 0xF00AC, 0xF048}, {"chatBubble", 0xF62F, 0xE0CB}, {"public", 0xF00C6, 0xE80B},
    {"dynamicFeed", 0xEFFF, 0xEA14}, {"newspaper", 0xF0639, 0xEB81}, {"school", 0xF33C, 0xE80C},
    {"casino", 0xEF32, 0xEB40}, {"noAdultContent", 0xF4A0, 0xF8FE}, {"cancel", 0xF616, 0xE5C9},
    {"settingsRounded", 0xF0258, 0xE8B8}, {"expandMore", 0xF720, 0xE5CF}, {"block", 0xF5BE, 0xE14B},
    {"add", 0xF537, 0xE145}, {"edit", 0xF00D, 0xE3C9}, // the wizard and the duration picker
    {"account", 0xF0071, 0xE7FD}, {"settings", 0xF0258, 0xE8B8}, {"logout", 0xE3B3, 0xE9BA},
    {"editSettings", 0xE21A, 0xE3C9}, {"save", 0xE159, 0xE86C}, {"timerSettings", 0xE662, 0xE425},
    {"browserWarnings", 0xF065D, 0xE894}, {"chevronRight", 0xF63B, 0xE5CC},
    {"chevronLeft", 0xF63A, 0xE5CB}, // the step pager's previous arrow
    {"ratingPoor", 0xF0151, 0xE814}, {"ratingFair", 0xF014D, 0xE811}, {"ratingOkay", 0xF014E, 0xE812},
    {"ratingGood", 0xF0150, 0xE0ED}, {"ratingExcellent", 0xF0152, 0xE815}, {"tune", 0xF0258, 0xE429},
    {"expandMore", 0xF720, 0xE5CF}, {"block", 0xF5BE, 0xE14B}, {"add", 0xF537, 0xE145}, {"history", 0xF7EF, 0xE889},
    {"inbox", 0xF813, 0xE156}, {"deleteOutline", 0xE1BB, 0xE92E}, {"deleteOutlineRounded", 0xF696, 0xE92E},
    {"play", 0xF00A0, 0xE037}, {"moreVert", 0xF8DC, 0xE5D4}, // the home page
    {"warningRounded", 0xF02A0, 0xF083}, // warning_amber_rounded
    {"backRounded", 0xF572, 0xE5C4}, // arrow_back_rounded
    {"pause", 0xE034, 0}, {"replay", 0xE042, 0}, {"copy", 0xE14D, 0}, {"image", 0xE3F4, 0}, // tutorials and guide
    {"openInNew", 0xE89E, 0}, // the set-up wizard's settings buttons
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
