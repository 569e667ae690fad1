#pragma once

#include "glyph_painters.h"

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>

namespace twk::look {

struct OrbParticle {
    QPointF offset; // from the centre, in the 320 × 320 drawing area
    double phase; // 0 … 1
    double size;
    GlyphShape shape;
    double rotation; // radians
};

inline constexpr double kOrbArea = 320.0;
const std::array<OrbParticle, 22> &orbParticles();

// The accent as the illustration uses it and the two glow factors.
struct OrbTint {
    QColor accent;
    double glowA;
    double glowB;
};
// Light theme: the accent mixed 30 % toward RGB (26, 60, 50), glow ×1.6 and ×1.3.
OrbTint orbTint(const QColor &accent, bool dark);

struct OrbInputs {
    QColor accent;
    bool dark = true;
    bool emphasis = false;
    double pulse = 0; // the 7 s cycle, 0 … 1
    double drift = 0; // the slowest cycle (180 s / speed factor), 0 … 1
    double emphasisPulse = 0; // the 4 s cycle, used with emphasis only
    bool operator==(const OrbInputs &) const = default;
};

struct OrbParticlePlacement {
    QPointF centre; // in drawing-area coordinates (0 … 320)
    double rotation; // radians
    double opacity; // 0 … 1
};
// Where particle i sits for the given cycles; at pulse and drift 0 it sits
// at its table offset turned by its table rotation.
OrbParticlePlacement orbParticlePlacement(int i, double pulse, double drift);

// The orb's blurred parts (each particle, the ring marks' glow, the sphere's
// glow), drawn once for a tint and a device scale and then only placed,
// turned, scaled and faded. Blurring them afresh was most of a step's cost.
class OrbSprites {
public:
    static constexpr int kSlots = 24; // the particles, the mark glow, the sphere glow
    // Forgets the sprites unless they were drawn for this tint and scale.
    void prepare(const QColor &accent, bool dark, double deviceScale);
    // Draws slot's sprite, a square of 2 × extent about the painter's origin,
    // rendering it first with `render` (about the origin, at full strength)
    // when it is not there yet.
    void draw(QPainter &p, int slot, double extent, double opacity, const std::function<void(QPainter &)> &render);
    int renders() const { return renders_; }

private:
    std::array<QImage, kSlots> images_;
    QColor accent_;
    bool dark_ = false;
    double deviceScale_ = 0;
    int renders_ = 0;
};

// Draws the illustration fitted (uniformly scaled, centred) into `size`.
void paintOrb(QPainter &p, QSizeF size, const OrbInputs &in);
void paintOrb(QPainter &p, QSizeF size, const OrbInputs &in, OrbSprites &sprites);

class OrbPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY inputsChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputsChanged)
    Q_PROPERTY(bool emphasis READ emphasis WRITE setEmphasis NOTIFY inputsChanged)
    Q_PROPERTY(double pulse READ pulse WRITE setPulse NOTIFY inputsChanged)
    Q_PROPERTY(double drift READ drift WRITE setDrift NOTIFY inputsChanged)
    Q_PROPERTY(double emphasisPulse READ emphasisPulse WRITE setEmphasisPulse NOTIFY inputsChanged)
public:
    explicit OrbPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    QColor accent() const { return in_.accent; }
    bool dark() const { return in_.dark; }
    bool emphasis() const { return in_.emphasis; }
    double pulse() const { return in_.pulse; }
    double drift() const { return in_.drift; }
    double emphasisPulse() const { return in_.emphasisPulse; }
    void setAccent(const QColor &c);
    void setDark(bool v);
    void setEmphasis(bool v);
    void setPulse(double v);
    void setDrift(double v);
    void setEmphasisPulse(double v);
signals:
    void inputsChanged();

private:
    OrbInputs in_;
    OrbSprites sprites_;
};

} // namespace twk::look
