/*
 * Paints a breathing sphere with a halo, three rings and drifting particles, all computed from
 * OrbInputs in a square of kOrbArea units that is scaled and centred into the given size. Blurred
 * parts are rendered once into OrbSprites images and then redrawn with a transform and an opacity,
 * so an animation tick need not blur them again. paintOrb() calls prepare() before any draw(),
 * because prepare() drops images made for another accent, dark flag or device scale. OrbPainter
 * keeps its sprites between paints.
 */
#include "orb_painter.h"

#include "painting.h"

#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace twk::look {

using std::numbers::pi;

const std::array<OrbParticle, 22> &orbParticles()
{
    using S = GlyphShape;
    // Offsets count from the orb's centre, phases are fractions of a cycle and rotations are
    // radians. A row's index is also its sprite slot, and whether it is odd or even sets its
    // turning direction, so reordering rows changes the motion.
    static const std::array<OrbParticle, 22> table {{
        {{-12, -52}, 0.22, 11, S::ring, 0},
        {{54, -8}, 0.55, 8, S::diamond, 0.4},
        {{-44, 40}, 0.85, 11, S::triangle, 0.8},
        {{-85, -55}, 0.12, 14, S::bar, -0.6},
        {{78, -68}, 0.4, 12, S::ring, 0},
        {{105, 38}, 0.7, 10, S::diamond, 0.2},
        {{-22, 102}, 0.32, 11, S::triangle, 1.6},
        {{-92, 62}, 0.62, 13, S::bar, 0.9},
        {{148, -42}, 0.48, 9, S::ring, 0},
        {{-140, -76}, 0.18, 10, S::diamond, -0.3},
        {{62, 138}, 0.92, 8, S::triangle, 3.0},
        {{-58, 144}, 0.65, 12, S::bar, -0.4},
        {{138, 95}, 0.05, 9, S::diamond, 0.6},
        {{30, -90}, 0.5, 2.2, S::dot, 0},
        {{-30, -120}, 0.1, 2.4, S::dot, 0},
        {{118, -120}, 0.78, 2.0, S::dot, 0},
        {{-78, -130}, 0.42, 2.4, S::dot, 0},
        {{112, -8}, 0.28, 2.0, S::dot, 0},
        {{20, 60}, 0.68, 1.8, S::dot, 0},
        {{-118, 12}, 0.88, 2.2, S::dot, 0},
        {{0, 150}, 0.2, 2.4, S::dot, 0},
        {{-150, 120}, 0.58, 2.0, S::dot, 0},
    }};
    return table;
}

OrbTint orbTint(const QColor &accent, bool dark)
{
    if (dark)
        return {accent, 1.0, 1.0};
    // Without the dark flag the accent moves 0.3 of the way to a dark green of equal alpha and
    // both glow factors rise above 1. Products with them can pass 1, which is why their users
    // clamp.
    QColor mixed = lerpColor(accent, QColor(26, 60, 50, accent.alpha()), 0.3);
    return {mixed, 1.6, 1.3};
}

// Takes an index into orbParticles(), unchecked. Pulse and drift count in cycles, so 0 and 1 give
// the same picture and a looping animation shows no jump.
OrbParticlePlacement orbParticlePlacement(int i, double pulse, double drift)
{
    const OrbParticle &part = orbParticles()[size_t(i)];
    const double bob = 2 * pi * (pulse + part.phase);
    const double wander = 2 * pi * (drift + part.phase);
    // The motion below subtracts each sine's value at cycle zero, so at pulse 0 and drift 0 a
    // particle sits exactly on its table offset. With phase 0.22 that value is about 4.91
    // vertically, so the bob runs from about -9.91 to 0.09.
    const QPointF centre(kOrbArea / 2 + part.offset.x(), kOrbArea / 2 + part.offset.y());
    // Bob on the 7 s cycle, wander slowly on the long one.
    const QPointF motion(3.0 * std::sin(wander) - 3.0 * std::sin(2 * pi * part.phase),
        5.0 * std::sin(bob) - 5.0 * std::sin(2 * pi * part.phase));
    // One full turn per drift cycle, odd and even indexes in opposite directions. A dot looks the
    // same at any angle and gets no turn.
    const double turn = part.shape == GlyphShape::dot ? 0.0 : part.rotation + 2 * pi * drift * (i % 2 ? 1 : -1);
    // Runs from 0.55 to 1: a cosine of -1 gives 0.55 + 0.45 * 0, and a cosine of 1 gives 0.55 +
    // 0.45.
    const double opacity = 0.55 + 0.45 * (0.5 + 0.5 * std::cos(bob));
    return {centre + motion, turn, opacity};
}

void OrbSprites::prepare(const QColor &accent, bool dark, double deviceScale)
{
    // The tolerance keeps rounding noise in the computed scale from discarding the images.
    // Emphasis is not compared, because it only changes the opacity passed to draw().
    if (accent == accent_ && dark == dark_ && std::abs(deviceScale - deviceScale_) < 1e-6)
        return;
    images_ = {};
    accent_ = accent;
    dark_ = dark;
    deviceScale_ = deviceScale;
}

// Draws the slot's image centred on the painter's origin, with extent as half its side. The render
// callback runs only while the slot is empty, so what it paints may depend on nothing but the slot
// and the values prepare() compares; anything else would go stale.
void OrbSprites::draw(
    QPainter &p, int slot, double extent, double opacity, const std::function<void(QPainter &)> &render)
{
    QImage &image = images_[size_t(slot)];
    if (image.isNull()) {
        // The side is rounded up to whole pixels, so the scale below comes from side rather than
        // deviceScale_. Extent 10.3 at scale 1 gives 21 pixels for 20.6 units, and the drawing
        // still fills the image exactly.
        const int side = std::max(1, int(std::ceil(2 * extent * deviceScale_)));
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter sp(&image);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.scale(side / (2 * extent), side / (2 * extent));
        sp.translate(extent, extent);
        sp.setPen(Qt::NoPen);
        render(sp);
        ++renders_;
    }
    p.save();
    // Multiplies with the painter's own opacity, so a fade set by the caller still applies.
    p.setOpacity(p.opacity() * opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(-extent, -extent, 2 * extent, 2 * extent), image);
    p.restore();
}

namespace {

// Slots 0 to 21 belong to the particles by table index, so the shared glows come after them. A
// longer table means moving both of these and raising kSlots.
constexpr int kMarkGlowSlot = 22;
constexpr int kSphereGlowSlot = 23;
static_assert(OrbSprites::kSlots == std::tuple_size_v<std::decay_t<decltype(orbParticles())>> + 2);
// The sphere's glow is drawn for its resting radius and scaled as it breathes.
constexpr double kSphereGlowRadius = 68;

// A sprite's square holds the shape, its blur's reach and a margin.
double spriteExtent(double reach, double blur)
{
    // For example, a ring mark's glow of radius 5 and blur 3 gets 5 + 9 + 4 = 18, a square 36
    // units wide.
    return reach + 3 * blur + 4;
}

void paintParticle(
    QPainter &p, OrbSprites &sprites, int i, const OrbParticlePlacement &at, const OrbTint &tint, const OrbInputs &in)
{
    const OrbParticle &part = orbParticles()[size_t(i)];
    // A particle at its faintest, 0.55, without emphasis and in dark mode ends up at 0.55 * 0.8 =
    // 0.44.
    const double strength = std::min(1.0, at.opacity * (in.emphasis ? 1.0 : 0.8) * tint.glowB);
    // Sprites are drawn at full strength; the particle's strength fades them.
    const QColor full = withOpacity(tint.accent, 1.0);
    p.save();
    p.translate(at.centre);
    if (part.shape == GlyphShape::dot) {
        const double r = part.size * 2.2;
        // Only the glow comes from a sprite; the core disc below has no blur and is cheap to draw
        // directly at the current strength.
        sprites.draw(p, i, spriteExtent(r, part.size), strength,
            [&](QPainter &q) { paintDisc(q, {}, r, withOpacity(tint.accent, 0.25), part.size); });
        paintDisc(p, {}, part.size, withOpacity(tint.accent, strength));
        p.restore();
        return;
    }
    // QPainter::rotate takes degrees, while placements are in radians.
    p.rotate(at.rotation * 180 / pi);
    // A bar is a short streak three times as long as the glyph size.
    const bool bar = part.shape == GlyphShape::bar;
    const QSizeF box = bar ? QSizeF(part.size * 3, part.size) : QSizeF(part.size, part.size);
    const double blur = bar ? (in.dark ? 1.2 : 0.8) : (in.dark ? 2.0 : 1.2);
    // Half the diagonal reaches the corners of the box: a bar of size 12 has a 36 x 12 box and a
    // reach of about 19.
    const double reach = std::hypot(box.width(), box.height()) / 2;
    sprites.draw(p, i, spriteExtent(reach, blur), strength, [&](QPainter &q) {
        // The glyph functions draw from a top left corner, whereas a sprite has its origin in the
        // middle.
        q.translate(-box.width() / 2, -box.height() / 2);
        if (bar)
            paintLightStreak(q, box, {full, blur});
        else
            paintGlowOutline(q, box, {part.shape, full, blur});
    });
    p.restore();
}

} // namespace

void paintOrb(QPainter &p, QSizeF size, const OrbInputs &in)
{
    // The sprites last for this one call, so each blurred part is rendered anew. Repeated painting
    // should use the overload that takes a cache.
    OrbSprites sprites;
    paintOrb(p, size, in, sprites);
}

void paintOrb(QPainter &p, QSizeF size, const OrbInputs &in, OrbSprites &sprites)
{
    const double scale = std::min(size.width(), size.height()) / kOrbArea;
    if (scale <= 0)
        return;
    const OrbTint tint = orbTint(in.accent, in.dark);
    const double emphasisTint = in.emphasis ? 1.35 : 1.0;
    // Swings between 0 and 1 and stands at 0.5 when pulse is 0. The slow pulse stays at 0 without
    // emphasis.
    const double breathe = 0.5 + 0.5 * std::sin(2 * pi * in.pulse);
    const double slowPulse = in.emphasis ? 0.5 + 0.5 * std::sin(2 * pi * in.emphasisPulse) : 0.0;
    const QPointF c(kOrbArea / 2, kOrbArea / 2);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate((size.width() - kOrbArea * scale) / 2, (size.height() - kOrbArea * scale) / 2);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    // Must follow the scaling above, since the device transform includes it. The root of the
    // determinant is the length scale whatever the rotation: doubling both axes gives 4, hence 2.
    sprites.prepare(in.accent, in.dark, std::sqrt(std::abs(p.deviceTransform().determinant())));

    // Halo far around the sphere.
    const double haloR = 150 + 6 * breathe + 8 * slowPulse;
    // The radius grows from 150 to 156 with the breath, and to 164 when the emphasis pulse peaks
    // as well.
    QRadialGradient halo(c, haloR);
    halo.setColorAt(0.0, withOpacity(tint.accent, clamp01(0.16 * tint.glowA * emphasisTint * (0.85 + 0.15 * breathe))));
    halo.setColorAt(0.45, withOpacity(tint.accent, clamp01(0.06 * tint.glowA * emphasisTint)));
    halo.setColorAt(1.0, withOpacity(tint.accent, 0));
    p.setBrush(halo);
    p.drawEllipse(c, haloR, haloR);

    // Concentric 1 px rings, each with a mark travelling on the long cycle.
    const double ringRadii[] = {84, 112, 142};
    const double ringAlpha[] = {0.22, 0.14, 0.08};
    for (int r = 0; r < 3; ++r) {
        const QColor ringColor = withOpacity(tint.accent, clamp01(ringAlpha[r] * tint.glowB * emphasisTint));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ringColor, 1.0));
        p.drawEllipse(c, ringRadii[r], ringRadii[r]);
        p.setPen(Qt::NoPen);
        // Subtracting a quarter turn puts the first mark at the top. At drift 0 the marks stand at
        // -90, 30 and 150 degrees, and the middle ring's mark travels the opposite way.
        const double a = 2 * pi * (in.drift * (r % 2 ? -1 : 1) + r / 3.0) - pi / 2;
        const QPointF mark(c.x() + ringRadii[r] * std::cos(a), c.y() + ringRadii[r] * std::sin(a));
        paintDisc(p, mark, 2.0, withOpacity(tint.accent, clamp01(0.5 * tint.glowB)), 0);
        p.save();
        p.translate(mark);
        // All three marks share one slot, which works because their glows are identical apart from
        // position.
        sprites.draw(p, kMarkGlowSlot, spriteExtent(5.0, 3), clamp01(0.18 * tint.glowB),
            [&](QPainter &q) { paintDisc(q, {}, 5.0, withOpacity(tint.accent, 1.0), 3); });
        p.restore();
    }

    // The sphere: a soft glow, the body lit from the top left, a rim.
    const double sphereR = 58 + 2.5 * breathe + 3 * slowPulse;
    p.save();
    p.translate(c);
    // At the smallest radius, 58, the factor is 68 / 68 = 1; at the largest, 63.5, it is about
    // 1.08, a stretch too small to need a new render.
    p.scale((sphereR + 10) / kSphereGlowRadius, (sphereR + 10) / kSphereGlowRadius);
    sprites.draw(p, kSphereGlowSlot, spriteExtent(kSphereGlowRadius, 18), clamp01(0.22 * tint.glowA * emphasisTint),
        [&](QPainter &q) { paintDisc(q, {}, kSphereGlowRadius, withOpacity(tint.accent, 1.0), 18); });
    p.restore();
    // The focal point lies about 0.53 of the radius from the centre, up and to the left, so it
    // stays inside the circle at any size.
    QRadialGradient body(c, sphereR, QPointF(c.x() - 0.35 * sphereR, c.y() - 0.4 * sphereR));
    body.setColorAt(0.0, withOpacity(lerpColor(tint.accent, Qt::white, 0.55), clamp01(0.85 * tint.glowB)));
    body.setColorAt(0.35, withOpacity(tint.accent, clamp01(0.55 * tint.glowB * emphasisTint)));
    body.setColorAt(1.0, withOpacity(tint.accent, clamp01(0.12 * tint.glowB)));
    p.setBrush(body);
    p.drawEllipse(c, sphereR, sphereR);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(tint.accent, clamp01(0.45 * tint.glowB)), 1.0));
    p.drawEllipse(c, sphereR, sphereR);
    p.setPen(Qt::NoPen);

    // Painted last, so particles pass in front of the sphere and rings.
    for (int i = 0; i < int(orbParticles().size()); ++i)
        paintParticle(p, sprites, i, orbParticlePlacement(i, in.pulse, in.drift), tint, in);
    p.restore();
}

OrbPainter::OrbPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Without an explicit size the orb is shown at one unit per item pixel.
    setImplicitSize(kOrbArea, kOrbArea);
}

void OrbPainter::paint(QPainter *painter)
{
    paintOrb(*painter, size(), in_, sprites_);
}

namespace {
// An unchanged value neither repaints nor signals, which also ends binding loops. The field and
// the value must have the same type, since T is deduced from both.
template<class T> void setOrbInput(OrbPainter *item, OrbInputs &in, T OrbInputs::*field, const T &value)
{
    if (in.*field == value)
        return;
    in.*field = value;
    item->update(); // redrawn on every tick of its cycles
    emit item->inputsChanged();
}
} // namespace

void OrbPainter::setAccent(const QColor &c)
{
    setOrbInput(this, in_, &OrbInputs::accent, c);
}
void OrbPainter::setDark(bool v)
{
    setOrbInput(this, in_, &OrbInputs::dark, v);
}
void OrbPainter::setEmphasis(bool v)
{
    setOrbInput(this, in_, &OrbInputs::emphasis, v);
}
void OrbPainter::setPulse(double v)
{
    setOrbInput(this, in_, &OrbInputs::pulse, v);
}
void OrbPainter::setDrift(double v)
{
    setOrbInput(this, in_, &OrbInputs::drift, v);
}
void OrbPainter::setEmphasisPulse(double v)
{
    setOrbInput(this, in_, &OrbInputs::emphasisPulse, v);
}

} // namespace twk::look
