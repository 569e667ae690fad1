/*
 * Draws blurred outlines, streaks and triangles with QPainter and wraps each drawing in a Quick
 * item. The free paint functions hold the geometry and take a size and an input struct, so they
 * serve an item's canvas and the orb's sprites alike. An item's paint() goes through paintCanvas,
 * which shifts the painter by the bleed and passes the inset size on; with no positive canvas
 * left, nothing is drawn. Setters hand one field of the stored inputs to setPainterInput.
 */
#include "glyph_painters.h"

#include "painter_item.h"
#include "painting.h"

#include <QLinearGradient>

namespace twk::look {

// Points keep 1.5 away from the box edges. The ring takes its diameter from the width alone and is
// centred on half the height: an 11 x 11 box gives a circle of diameter 8 at (1.5, 1.5). The path
// stays empty for dot and bar, which paintGlowOutline takes as nothing to draw.
QPainterPath glowOutlinePath(GlyphShape shape, QSizeF size)
{
    const double w = size.width(), h = size.height();
    QPainterPath path;
    switch (shape) {
    case GlyphShape::ring:
        path.addEllipse(QRectF(1.5, h / 2 - (w - 3) / 2, w - 3, w - 3));
        break;
    case GlyphShape::diamond:
        path.moveTo(w / 2, 1.5);
        path.lineTo(w - 1.5, h / 2);
        path.lineTo(w / 2, h - 1.5);
        path.lineTo(1.5, h / 2);
        path.closeSubpath();
        break;
    case GlyphShape::triangle:
        path.moveTo(w / 2, 1.5);
        path.lineTo(w - 1.5, h - 1.5);
        path.lineTo(1.5, h - 1.5);
        path.closeSubpath();
        break;
    case GlyphShape::dot:
    case GlyphShape::bar:
        break;
    }
    return path;
}

namespace {

void strokeBlurred(QPainter &p, const QPainterPath &path, const QColor &color, double width, double sigma,
    Qt::PenJoinStyle join = Qt::RoundJoin, Qt::PenCapStyle cap = Qt::RoundCap)
{
    if (color.alpha() == 0)
        return;
    QPen pen(color, width);
    pen.setJoinStyle(join);
    pen.setCapStyle(cap);
    // The path's rectangle leaves out the pen, which reaches half its width beyond it, so the
    // bounds grow by a whole width on each side.
    const QRectF bounds = path.boundingRect().adjusted(-width, -width, width, width);
    paintBlurred(p, sigma, bounds, [&](QPainter &q) {
        q.save();
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(pen);
        q.setBrush(Qt::NoBrush);
        q.drawPath(path);
        q.restore();
    });
}

} // namespace

void paintGlowOutline(QPainter &p, QSizeF size, const GlowOutlineInputs &in)
{
    const QPainterPath path = glowOutlinePath(in.shape, size);
    if (path.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A wide faint pass goes under a thin, sharper one. For an opaque colour and blur 2 that is a
    // 2.2 stroke at alpha 0.55 with sigma 2, then a 1.4 stroke at full alpha with sigma 0.8.
    strokeBlurred(p, path, withOpacity(in.color, clamp01(0.55 * in.color.alphaF())), 2.2, in.blur);
    strokeBlurred(p, path, in.color, 1.4, 0.4 * in.blur);
    p.restore();
}

QRectF lightStreakBar(QSizeF size)
{
    // The bar spans the full width and the middle 30 percent of the height: at height 10 it runs
    // from y = 3.5 to 6.5.
    return QRectF(QPointF(0, 0.35 * size.height()), QPointF(size.width(), 0.65 * size.height()));
}

void paintLightStreak(QPainter &p, QSizeF size, const LightStreakInputs &in)
{
    const QRectF bar = lightStreakBar(size);
    // Full colour holds from 30 to 70 percent of the width and fades out towards both ends; at
    // width 30 the solid part lies between x = 9 and 21.
    QLinearGradient shade(0, 0, size.width(), 0);
    shade.setColorAt(0.0, withOpacity(in.color, 0));
    shade.setColorAt(0.3, in.color);
    shade.setColorAt(0.7, in.color);
    shade.setColorAt(1.0, withOpacity(in.color, 0));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintBlurred(p, in.blur, bar, [&](QPainter &q) {
        q.save();
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(shade);
        // A radius of h rounds the thinner bar fully at its ends.
        const double r = std::min(size.height(), bar.height() / 2);
        q.drawRoundedRect(bar, r, r);
        q.restore();
    });
    p.restore();
}

void paintGlowTriangle(QPainter &p, QSizeF size, const GlowTriangleInputs &in)
{
    const double w = size.width(), h = size.height();
    QPainterPath path;
    // The corners lie on the box edges, with no inset, so the outer half of each stroke and the
    // spread of the glow fall outside size. The item's bleed is the room for them.
    path.moveTo(w / 2, 0);
    path.lineTo(w, h);
    path.lineTo(0, h);
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The glow goes down first so that the unblurred line stays crisp on top. A colour with zero
    // alpha skips its own stroke only.
    strokeBlurred(p, path, in.glow, 1.2, 2.4, Qt::MiterJoin, Qt::FlatCap);
    strokeBlurred(p, path, in.line, 1.2, 0, Qt::RoundJoin, Qt::FlatCap);
    p.restore();
}

GlowOutlinePainter::GlowOutlinePainter(QQuickItem *parent)
    : LookPaintedItem(parent)
{
    setAntialiasing(true);
}
void GlowOutlinePainter::paint(QPainter *painter)
{
    paintCanvas(painter, [this](QPainter &p, QSizeF s) { paintGlowOutline(p, s, in_); });
}
void GlowOutlinePainter::setShape(GlyphShape s)
{
    setPainterInput(this, in_, &GlowOutlineInputs::shape, s);
}
void GlowOutlinePainter::setColor(const QColor &c)
{
    setPainterInput(this, in_, &GlowOutlineInputs::color, c);
}
void GlowOutlinePainter::setBlur(double b)
{
    setPainterInput(this, in_, &GlowOutlineInputs::blur, b);
}

LightStreakPainter::LightStreakPainter(QQuickItem *parent)
    : LookPaintedItem(parent)
{
    setAntialiasing(true);
}
void LightStreakPainter::paint(QPainter *painter)
{
    paintCanvas(painter, [this](QPainter &p, QSizeF s) { paintLightStreak(p, s, in_); });
}
void LightStreakPainter::setColor(const QColor &c)
{
    setPainterInput(this, in_, &LightStreakInputs::color, c);
}
void LightStreakPainter::setBlur(double b)
{
    setPainterInput(this, in_, &LightStreakInputs::blur, b);
}

GlowTrianglePainter::GlowTrianglePainter(QQuickItem *parent)
    : LookPaintedItem(parent)
{
    setAntialiasing(true);
}
void GlowTrianglePainter::paint(QPainter *painter)
{
    paintCanvas(painter, [this](QPainter &p, QSizeF s) { paintGlowTriangle(p, s, in_); });
}
void GlowTrianglePainter::setLineColor(const QColor &c)
{
    setPainterInput(this, in_, &GlowTriangleInputs::line, c);
}
void GlowTrianglePainter::setGlowColor(const QColor &c)
{
    setPainterInput(this, in_, &GlowTriangleInputs::glow, c);
}

} // namespace twk::look
