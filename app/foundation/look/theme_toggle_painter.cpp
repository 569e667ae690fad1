/*
 * Paints the light/dark switch and wraps it as a QML item. The setters change one field of a copy
 * of the inputs and hand it to apply(), which stores it, asks for a repaint when an animated
 * number changed, and signals. Painting passes the stored inputs to paintThemeToggle, which lays
 * track, stars, clouds, knob and icon over one another. Position places the knob and colours the
 * track, while darkness sets the strengths of stars, clouds, sun and moon.
 */
#include "theme_toggle_painter.h"

#include "painting.h"

#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>
#include <random>

namespace twk::look {

using std::numbers::pi;

std::vector<ThemeToggleStar> makeThemeToggleStars(unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<ThemeToggleStar> stars;
    stars.reserve(8);
    // u stays below 1, so the radius lies in [1, 2.5) and the phase in [0, 2π). Reordering the
    // draws gives other stars for the same seed.
    for (int i = 0; i < 8; ++i) {
        ThemeToggleStar s;
        s.x = u(gen);
        s.y = u(gen);
        s.radius = 1.0 + 1.5 * u(gen);
        s.phase = 2 * pi * u(gen);
        stars.push_back(s);
    }
    return stars;
}

// Stars and glow are left out: a change of glow alone shows at the next repaint, and setStars asks
// for its own.
bool ThemeToggleInputs::shouldRepaint(const ThemeToggleInputs &previous, const ThemeToggleInputs &next)
{
    return previous.position != next.position || previous.darkness != next.darkness ||
        previous.rotation != next.rotation;
}

namespace themetoggle {

double starStrength(double d)
{
    return d > 0.1 ? clamp01((d - 0.1) / 0.9) : 0.0;
}

double cloudStrength(double d)
{
    return d < 0.9 ? clamp01(1.0 - d / 0.9) : 0.0;
}

double moonStrength(double d)
{
    return d >= 0.5 ? clamp01((d - 0.5) / 0.5) : 0.0;
}

double sunStrength(double d)
{
    return d >= 0.5 ? 0.0 : 1.0 - clamp01(d / 0.5);
}

QPointF knobCentre(double position, QSizeF size)
{
    // 14 px is the margin at either end: in a width of 56 the centre runs from 14 to 42.
    return {14.0 + (size.width() - 28.0) * position, size.height() / 2.0};
}

QPointF starCentre(const ThemeToggleStar &s, QSizeF size)
{
    return {3.0 + s.x * (0.45 * size.width() - 3.0), 3.0 + s.y * (size.height() - 6.0)};
}

double starTwinkle(const ThemeToggleStar &s, double d)
{
    return clamp01(0.7 + 0.3 * std::sin(s.phase + 2 * pi * d));
}

} // namespace themetoggle

namespace {

void paintCloud(QPainter &p, QPointF m, double z, double opacity)
{
    const QColor white = withOpacity(Qt::white, opacity);
    paintDisc(p, m, z, white, 0.8 * z);
    paintDisc(p, m + QPointF(0.7 * z, -0.2 * z), 0.7 * z, white, 0.8 * z);
    paintDisc(p, m + QPointF(-0.5 * z, 0.1 * z), 0.6 * z, white, 0.8 * z);
}

} // namespace

// Draws around the origin, so the caller must first move the painter to the knob's centre.
void drawMoonIcon(QPainter &p, double x)
{
    if (x <= 0)
        return;
    using namespace themetoggle;
    paintDisc(p, {0, 0}, 5, withOpacity(kMoon, x));
    // A second disc, 85 % of the way to the dark track colour, covers the upper right of the
    // unrotated moon and leaves a crescent.
    paintDisc(p, {2.5, -1.5}, 4.5, withOpacity(lerpColor(kMoon, kTrackDark, 0.85), x));
    const QColor crater = withOpacity(kCrater, 0.4 * x);
    paintDisc(p, {-1.5, -1.0}, 1.2, crater);
    paintDisc(p, {0.5, 2.0}, 0.8, crater);
    paintDisc(p, {-2.5, 1.5}, 0.6, crater);
}

void drawSunIcon(QPainter &p, double x)
{
    if (x <= 0)
        return;
    using namespace themetoggle;
    paintDisc(p, {0, 0}, 4.5, withOpacity(kSunCore, x));
    paintDisc(p, {0, 0}, 6, withOpacity(kSunCore, 0.15 * x), 3);
    // The ray pen is undone afterwards so that it does not reach what the caller draws next.
    p.save();
    QPen pen(withOpacity(kSunRay, 0.7 * x), 1.2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    for (int k = 0; k < 8; ++k) {
        // Rays stand 45° apart, from 6.5 to 8.5 px out; k = 2 runs straight down from (0, 6.5) to
        // (0, 8.5).
        const double a = k * pi / 4;
        p.drawLine(QPointF(6.5 * std::cos(a), 6.5 * std::sin(a)), QPointF(8.5 * std::cos(a), 8.5 * std::sin(a)));
    }
    p.restore();
}

void paintThemeToggle(QPainter &p, QSizeF size, const ThemeToggleInputs &in)
{
    using namespace themetoggle;
    const double w = size.width(), h = size.height();
    const double pos = in.position, d = in.darkness;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Track and its outline.
    const QRectF track(0, 0, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(lerpColor(kTrackLight, kTrackDark, pos));
    p.drawRoundedRect(track, h / 2, h / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(lerpColor(kOutlineLight, kOutlineDark, pos), 1.0));
    p.drawRoundedRect(track, h / 2, h / 2);
    p.setPen(Qt::NoPen);

    if (const double s = starStrength(d); s > 0) {
        for (const auto &star : in.stars) {
            QColor c = kStar;
            // At d = 1 a star of phase 0 has twinkle 0.7, so its alpha is 255 · 0.8 · 0.7, rounded
            // to 143.
            c.setAlpha(int(std::lround(255.0 * 0.8 * starTwinkle(star, d) * s)));
            paintDisc(p, starCentre(star, size), star.radius * s, c);
        }
    }

    if (d < 0.9) {
        const double k = cloudStrength(d);
        paintCloud(p, {0.65 * w, 0.35 * h}, 4, 0.15 * k);
        paintCloud(p, {0.72 * w, 0.65 * h}, 3, 0.10 * k);
    }

    const QPointF knob = knobCentre(pos, size);
    // This glow is zero at both ends and reaches 0.25 halfway; the next, weaker one stays on
    // throughout.
    paintDisc(p, knob, 15, withOpacity(in.glow, 0.25 * std::sin(pi * pos)), 12);
    paintDisc(p, knob, 13, withOpacity(in.glow, 0.08), 6);
    paintDisc(p, knob, 11, lerpColor(kKnobLight, kKnobDark, d));

    // Highlight: the gradient is laid over the knob's 22 × 22 square.
    const QRectF square(knob.x() - 11, knob.y() - 11, 22, 22);
    // The gradient's centre sits 4.4 px below the square's top, which is 6.6 px above the knob's
    // centre.
    QRadialGradient highlight(QPointF(square.center().x(), square.top() + 11 * (1 - 0.6)), 22);
    highlight.setColorAt(0, withOpacity(Qt::white, 0.25 * (1 - d)));
    highlight.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(highlight);
    p.drawEllipse(QPointF(knob.x(), knob.y() - 0.5), 10, 10);

    // Translate before rotate: the icon then turns about the knob's centre and not about the
    // item's corner.
    p.translate(knob);
    p.rotate(360.0 * in.rotation);
    if (d >= 0.5)
        drawMoonIcon(p, moonStrength(d));
    else
        drawSunIcon(p, sunStrength(d));
    p.restore();
}

ThemeTogglePainter::ThemeTogglePainter(QQuickItem *parent)
    : LookPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(56, 28);
}

void ThemeTogglePainter::paint(QPainter *painter)
{
    paintCanvas(painter, [this](QPainter &p, QSizeF s) { paintThemeToggle(p, s, in_); });
}

// The comparison needs the old inputs, so it comes before the assignment. One signal serves all
// the properties, and the setters return early on an equal value to keep it quiet.
void ThemeTogglePainter::apply(const ThemeToggleInputs &next)
{
    const bool repaint = ThemeToggleInputs::shouldRepaint(in_, next);
    in_ = next;
    if (repaint)
        update();
    emit inputsChanged();
}

void ThemeTogglePainter::setPosition(double v)
{
    if (v == in_.position)
        return;
    auto next = in_;
    next.position = v;
    apply(next);
}

void ThemeTogglePainter::setDarkness(double v)
{
    if (v == in_.darkness)
        return;
    auto next = in_;
    next.darkness = v;
    apply(next);
}

void ThemeTogglePainter::setTurns(double v)
{
    if (v == in_.rotation)
        return;
    auto next = in_;
    next.rotation = v;
    apply(next);
}

void ThemeTogglePainter::setGlowColor(const QColor &c)
{
    if (c == in_.glow)
        return;
    auto next = in_;
    next.glow = c;
    apply(next);
}

QVariantList ThemeTogglePainter::stars() const
{
    QVariantList out;
    for (const auto &s : in_.stars)
        out.append(QVariantMap {{"x", s.x}, {"y", s.y}, {"radius", s.radius}, {"phase", s.phase}});
    return out;
}

void ThemeTogglePainter::setStars(const QVariantList &list)
{
    std::vector<ThemeToggleStar> stars;
    for (const auto &v : list) {
        // A missing key reads as 0, also for the radius, whose default in the struct is 1.
        const auto m = v.toMap();
        stars.push_back({m.value("x").toDouble(), m.value("y").toDouble(), m.value("radius").toDouble(),
            m.value("phase").toDouble()});
    }
    if (stars == in_.stars)
        return;
    auto next = in_;
    next.stars = std::move(stars);
    apply(next);
    update(); // the stars are made once, so a new set always shows
}

QVariantList ThemeTogglePainter::makeStars(int seed)
{
    // The keys match those setStars reads, so the list can be assigned to stars unchanged.
    QVariantList out;
    for (const auto &s : makeThemeToggleStars(unsigned(seed)))
        out.append(QVariantMap {{"x", s.x}, {"y", s.y}, {"radius", s.radius}, {"phase", s.phase}});
    return out;
}

} // namespace twk::look
