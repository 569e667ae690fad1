/*
 * Draws an orbiting loader, a progress ring, a faint line grid and an animated check mark, each
 * from a size and a struct of inputs. The geometry and the progress thresholds sit in small
 * functions beside each picture, and the paint functions turn them into strokes and discs. The
 * items at the end connect this to Qt Quick: a setter passes its value to setPainterInput, which
 * stores it in in_ and asks for a repaint when the struct's shouldRepaint agrees, and paint() then
 * hands in_ to the matching paint function.
 */
#include "progress_painters.h"

#include "cubic_curve.h"
#include "painter_item.h"
#include "painting.h"

#include <QConicalGradient>

#include <cmath>
#include <numbers>

namespace twk::look {

using std::numbers::pi;

namespace {

QPointF onCircle(QPointF c, double r, double a)
{
    // y grows downward, so a growing angle moves the point clockwise, starting from the rightmost
    // point at 0.
    return {c.x() + r * std::cos(a), c.y() + r * std::sin(a)};
}

QPointF centreOf(QSizeF s)
{
    return {s.width() / 2, s.height() / 2};
}

// Qt counts angles counter-clockwise in degrees; ours turn clockwise in radians.
void strokeArc(QPainter &p, QPointF c, double r, double start, double sweep)
{
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // drawArc takes sixteenths of a degree. A start of -pi / 2 becomes +1440, twelve o'clock, and
    // a sweep of 2 * pi becomes -5760, one full clockwise turn.
    p.drawArc(box, int(std::lround(-start * 180 / pi * 16)), int(std::lround(-sweep * 180 / pi * 16)));
}

void strokeCircle(QPainter &p, QPointF c, double r, const QColor &color, double width)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width));
    p.drawEllipse(c, r, r);
    p.restore();
}

} // namespace

// ---- Orbit loader --------------------------------------------------------

namespace orbitloader {

double ringRadius(QSizeF size)
{
    return 0.35 * size.width();
}

TrailDot trailDot(QSizeF size, double u, double a, int i)
{
    // Dots shrink and fade with i: at u = 0 the radii for i = 1 … 4 are 2.5, 2, 1.5 and 1, and the
    // alphas 80, 57, 35 and 12. Each dot lies 0.15 rad further back from the head at angle a.
    const double r = std::clamp(3.0 + u - 0.5 * i, 0.5, 4.0);
    const int alpha = int(std::lround(255.0 * 0.4 * clamp01(1.0 - 0.22 * i)));
    return {onCircle(centreOf(size), ringRadius(size), a - 0.15 * i), r, alpha};
}

QPainterPath centreDiamond(QSizeF size, double u)
{
    const QPointF c = centreOf(size);
    // Half the diamond's height in drawing units, whatever the item's size: 6 at u = 0 and 7.5 at
    // u = 1.
    const double z = 6.0 + 1.5 * u;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - z);
    path.lineTo(c.x() + 0.7 * z, c.y());
    path.lineTo(c.x(), c.y() + z);
    path.lineTo(c.x() - 0.7 * z, c.y());
    path.closeSubpath();
    return path;
}

} // namespace orbitloader

void paintOrbitLoader(QPainter &p, QSizeF size, const OrbitLoaderInputs &in)
{
    using namespace orbitloader;
    const QPointF c = centreOf(size);
    const double R = ringRadius(size), u = in.pulse, a = in.angle;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Painted first so that the ring, arc and dots lie on top of the glow.
    paintDisc(p, c, 8 + R + 4 * u, withOpacity(in.glow, 0.06 + 0.06 * u), 16);
    strokeCircle(p, c, R, withOpacity(in.ring, 0.3), 1.5);

    QPen arc(withOpacity(in.arc, 0.7 + 0.3 * u), 2.0);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    p.setBrush(Qt::NoBrush);
    // The arc covers the 144° clockwise from a, so the head sits at its start and the trail dots
    // fall on the side the arc leaves free.
    strokeArc(p, c, R, a, 0.8 * pi);

    const QPointF head = onCircle(c, R, a);
    paintDisc(p, head, 7 + u, withOpacity(in.arc, 0.2 + 0.15 * u), 6);
    paintDisc(p, head, 3 + u, withOpacity(in.arc, 1.0));

    for (int i = 1; i <= 4; ++i) {
        const TrailDot dot = trailDot(size, u, a, i);
        QColor color = in.arc;
        // dot.alpha is already on the 0 … 255 scale, so it is set directly and not through
        // withOpacity.
        color.setAlpha(dot.alpha);
        paintDisc(p, dot.centre, dot.radius, color);
    }

    QPen diamond(withOpacity(in.arc, 0.15 + 0.15 * u), 1.2);
    diamond.setJoinStyle(Qt::RoundJoin);
    p.setPen(diamond);
    p.setBrush(Qt::NoBrush);
    p.drawPath(centreDiamond(size, u));
    p.restore();
}

// ---- Focus progress ring -------------------------------------------------

namespace focusring {

bool drawsArc(double f)
{
    return f > 0;
}

bool drawsTipGlow(double f)
{
    // The glow's opacity is 0.4 * f, so what is left out here would have had an opacity of 0.02 at
    // most.
    return f > 0.05;
}

QPointF tipCentre(QSizeF size, double f)
{
    // The quarter turn taken off matches the arc's start at twelve o'clock: f = 0.25 gives angle
    // 0, the rightmost point. The radius must stay the one used by paintFocusProgressRing, or the
    // glow leaves the arc's end.
    return onCircle(centreOf(size), size.width() / 2, 2 * pi * f - pi / 2);
}

} // namespace focusring

void paintFocusProgressRing(QPainter &p, QSizeF size, const FocusProgressRingInputs &in)
{
    using namespace focusring;
    const QPointF c = centreOf(size);
    // The stroke is centred on this radius, so at the left and right edges half of its width of 3
    // lies outside `size`.
    const double R = size.width() / 2, f = in.progress;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    strokeCircle(p, c, R, withOpacity(in.track, 0.3), 3);
    if (drawsArc(f)) {
        // A clockwise sweep from angle 0: Qt's conical gradient runs
        // counter-clockwise, so the stops are mirrored.
        QConicalGradient sweep(c, 0);
        // Read clockwise from three o'clock, the colour runs from first through second at nine
        // o'clock to kSweepEnd back at three. The gradient is fixed to the circle and not to f, so
        // a point on the ring keeps its colour while the arc grows.
        sweep.setColorAt(0.0, kSweepEnd);
        sweep.setColorAt(0.5, in.second);
        sweep.setColorAt(1.0, in.first);
        QPen pen(QBrush(sweep), 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        strokeArc(p, c, R, -pi / 2, 2 * pi * f);
        if (drawsTipGlow(f))
            paintDisc(p, tipCentre(size, f), 6, withOpacity(in.second, 0.4 * f), 8);
    }
    p.restore();
}

// ---- Grid background -----------------------------------------------------

QList<double> grid::lineOffsets(double extent)
{
    QList<double> out;
    // The bound is strict: an extent of 80 gives 0 and 40 but no line at 80, and an extent of 0 or
    // less gives none.
    for (double x = 0; x < extent; x += 40)
        out.append(x);
    return out;
}

void paintGridBackground(QPainter &p, QSizeF size, const GridBackgroundInputs &in)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(in.line, 0.03), 0.5));
    for (double x : grid::lineOffsets(size.width()))
        p.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    for (double y : grid::lineOffsets(size.height()))
        p.drawLine(QPointF(0, y), QPointF(size.width(), y));
    p.restore();
}

// ---- Success check -------------------------------------------------------

namespace successcheck {

double radius(QSizeF size)
{
    // The inset of 5 keeps the ring and arc inside the item: the wider stroke, 3.5, reaches only
    // 1.75 beyond this radius.
    return std::min(size.width(), size.height()) / 2 - 5;
}

double arcProgress(double t)
{
    // The arc uses the first 62 % of the timeline and then holds its final value; t = 0.31 enters
    // the curve as 0.5.
    return t >= 0 ? curves::kEaseOutCubic.transform(std::min(t, 0.62) / 0.62) : 0.0;
}

double checkProgress(double t)
{
    // The check mark starts at t = 0.38, before the arc is done at 0.62, so the two overlap for a
    // while.
    return curves::kEaseOutCubic.transform(clamp01((t - 0.38) / 0.62));
}

QList<QPointF> checkPoints(QSizeF size, double c)
{
    if (c <= 0)
        return {};
    const double w = size.width(), h = size.height();
    const QPointF p1(0.31 * w, 0.52 * h), p2(0.45 * w, 0.65 * h), p3(0.71 * w, 0.38 * h);
    // The short leg takes the first 45 % of c and the long leg the rest. c = 0.225 ends halfway
    // along the short leg at (0.38 w, 0.585 h); at c = 0.45 the second branch starts with its last
    // point on p2, so there is no jump.
    if (c < 0.45)
        return {p1, p1 + (p2 - p1) * (c / 0.45)};
    return {p1, p2, p2 + (p3 - p2) * ((c - 0.45) / 0.55)};
}

} // namespace successcheck

void paintSuccessCheck(QPainter &p, QSizeF size, const SuccessCheckInputs &in)
{
    using namespace successcheck;
    const QPointF c = centreOf(size);
    const double R = radius(size), t = in.progress;
    const double A = arcProgress(t), C = checkProgress(t);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The glow strengthens linearly with t, up to an opacity of 0.18, while the arc and check mark
    // follow the easing curve.
    paintDisc(p, c, R + 6, withOpacity(in.glow, 0.18 * t), 18);
    strokeCircle(p, c, R, in.ring, 3);
    QPen arc(in.mark, 3.5);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    p.setBrush(Qt::NoBrush);
    if (A > 0)
        strokeArc(p, c, R, -pi / 2, 2 * pi * A);
    const auto points = checkPoints(size, C);
    if (!points.isEmpty()) {
        QPen mark(in.mark, 4.2);
        mark.setCapStyle(Qt::RoundCap);
        mark.setJoinStyle(Qt::RoundJoin);
        p.setPen(mark);
        p.drawPolyline(points.data(), int(points.size()));
    }
    p.restore();
}

// ---- Items ---------------------------------------------------------------

OrbitLoaderPainter::OrbitLoaderPainter(QQuickItem *parent)
    : LookPaintedItem(parent)
{
    setAntialiasing(true);
}
void OrbitLoaderPainter::paint(QPainter *painter)
{
    paintCanvas(painter, [this](QPainter &p, QSizeF s) { paintOrbitLoader(p, s, in_); });
}
void OrbitLoaderPainter::setPulse(double v)
{
    // An equal value returns early without a signal. A changed one is stored and signalled, and
    // here it also triggers a repaint.
    setPainterInput(this, in_, &OrbitLoaderInputs::pulse, v);
}
void OrbitLoaderPainter::setAngle(double v)
{
    setPainterInput(this, in_, &OrbitLoaderInputs::angle, v);
}
void OrbitLoaderPainter::setArcColor(const QColor &c)
{
    // The colour setters of this item store and signal but do not call update(); a new colour
    // shows at the next repaint, such as the one a pulse or angle change brings.
    setPainterInput(this, in_, &OrbitLoaderInputs::arc, c);
}
void OrbitLoaderPainter::setRingColor(const QColor &c)
{
    setPainterInput(this, in_, &OrbitLoaderInputs::ring, c);
}
void OrbitLoaderPainter::setGlowColor(const QColor &c)
{
    setPainterInput(this, in_, &OrbitLoaderInputs::glow, c);
}

FocusProgressRingPainter::FocusProgressRingPainter(QQuickItem *parent)
    : LookPaintedItem(parent)
{
    setAntialiasing(true);
}
void FocusProgressRingPainter::paint(QPainter *painter)
{
    paintCanvas(painter, [this](QPainter &p, QSizeF s) { paintFocusProgressRing(p, s, in_); });
}
void FocusProgressRingPainter::setProgress(double v)
{
    setPainterInput(this, in_, &FocusProgressRingInputs::progress, v);
}
void FocusProgressRingPainter::setTrackColor(const QColor &c)
{
    setPainterInput(this, in_, &FocusProgressRingInputs::track, c);
}
void FocusProgressRingPainter::setFirstColor(const QColor &c)
{
    // Only progress is compared for this item, so its colours too appear with the next repaint.
    setPainterInput(this, in_, &FocusProgressRingInputs::first, c);
}
void FocusProgressRingPainter::setSecondColor(const QColor &c)
{
    setPainterInput(this, in_, &FocusProgressRingInputs::second, c);
}

GridBackgroundPainter::GridBackgroundPainter(QQuickItem *parent)
    : LookPaintedItem(parent)
{
    setAntialiasing(true);
}
void GridBackgroundPainter::paint(QPainter *painter)
{
    paintCanvas(painter, [this](QPainter &p, QSizeF s) { paintGridBackground(p, s, in_); });
}
void GridBackgroundPainter::setLineColor(const QColor &c)
{
    setPainterInput(this, in_, &GridBackgroundInputs::line, c);
}

SuccessCheckPainter::SuccessCheckPainter(QQuickItem *parent)
    : LookPaintedItem(parent)
{
    setAntialiasing(true);
}
void SuccessCheckPainter::paint(QPainter *painter)
{
    paintCanvas(painter, [this](QPainter &p, QSizeF s) { paintSuccessCheck(p, s, in_); });
}
void SuccessCheckPainter::setProgress(double v)
{
    setPainterInput(this, in_, &SuccessCheckInputs::progress, v);
}
void SuccessCheckPainter::setMarkColor(const QColor &c)
{
    setPainterInput(this, in_, &SuccessCheckInputs::mark, c);
}
void SuccessCheckPainter::setRingColor(const QColor &c)
{
    setPainterInput(this, in_, &SuccessCheckInputs::ring, c);
}
void SuccessCheckPainter::setGlowColor(const QColor &c)
{
    setPainterInput(this, in_, &SuccessCheckInputs::glow, c);
}

} // namespace twk::look
