#pragma once

#include <QColor>
#include "look_painted_item.h"
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace twk::look {

// One star of the theme switch; x and y are fractions of the star area.
struct ThemeToggleStar {
    double x = 0;
    double y = 0;
    double radius = 1;
    double phase = 0;
    bool operator==(const ThemeToggleStar &) const = default;
};

// The eight stars, drawn from a generator seeded with `seed`: for each star
// x, y, then the radius (1 + 1.5u) and the phase (2πu).
std::vector<ThemeToggleStar> makeThemeToggleStars(unsigned seed = 42);

struct ThemeToggleInputs {
    double position = 0; // p
    double darkness = 0; // d
    double rotation = 0; // r, in turns
    std::vector<ThemeToggleStar> stars;
    QColor glow; // g

    static bool shouldRepaint(const ThemeToggleInputs &previous, const ThemeToggleInputs &next);
};

namespace themetoggle {
inline const QColor kTrackLight {0xE4, 0xED, 0xF3};
inline const QColor kTrackDark {0x0F, 0x1B, 0x22};
inline const QColor kOutlineLight {0xCD, 0xD8, 0xE0};
inline const QColor kOutlineDark {0x1E, 0x33, 0x40};
inline const QColor kStar {0x7A, 0x9A, 0xAD};
inline const QColor kKnobLight {0xFF, 0xF8, 0xE7};
inline const QColor kKnobDark {0xD4, 0xD8, 0xDC};
inline const QColor kMoon {0xD4, 0xD8, 0xDC};
inline const QColor kCrater {0xB8, 0xBC, 0xC0};
inline const QColor kSunCore {0xFF, 0xB9, 0x38};
inline const QColor kSunRay {0xFF, 0xD6, 0x8A};

double starStrength(double darkness); // 0 when no star is drawn
double cloudStrength(double darkness); // 0 when no cloud is drawn
double moonStrength(double darkness);
double sunStrength(double darkness);
QPointF knobCentre(double position, QSizeF size);
QPointF starCentre(const ThemeToggleStar &star, QSizeF size);
double starTwinkle(const ThemeToggleStar &star, double darkness);
} // namespace themetoggle

void paintThemeToggle(QPainter &p, QSizeF size, const ThemeToggleInputs &in);
void drawMoonIcon(QPainter &p, double strength);
void drawSunIcon(QPainter &p, double strength);

// The painted switch; the owner animates the three inputs.
class ThemeTogglePainter : public LookPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY inputsChanged)
    Q_PROPERTY(double darkness READ darkness WRITE setDarkness NOTIFY inputsChanged)
    Q_PROPERTY(double turns READ turns WRITE setTurns NOTIFY inputsChanged)
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor NOTIFY inputsChanged)
    // Each star as {x, y, radius, phase}; made once by the owner.
    Q_PROPERTY(QVariantList stars READ stars WRITE setStars NOTIFY inputsChanged)

public:
    explicit ThemeTogglePainter(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

    double position() const { return in_.position; }
    double darkness() const { return in_.darkness; }
    double turns() const { return in_.rotation; }
    QColor glowColor() const { return in_.glow; }
    QVariantList stars() const;
    void setPosition(double v);
    void setDarkness(double v);
    void setTurns(double v);
    void setGlowColor(const QColor &c);
    void setStars(const QVariantList &stars);

    const ThemeToggleInputs &inputs() const { return in_; }

    // The eight stars of a button's lifetime, for QML.
    Q_INVOKABLE static QVariantList makeStars(int seed = 42);

signals:
    void inputsChanged();

private:
    void apply(const ThemeToggleInputs &next);
    ThemeToggleInputs in_;
};

} // namespace twk::look
