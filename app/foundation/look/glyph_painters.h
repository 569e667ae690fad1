/*
 * Offers three glow drawings both as QML items and as free functions that work on any QPainter.
 * Each item keeps one input struct, its properties read and write that struct's fields, and
 * paint() passes the whole struct to the matching function. The shape enumeration is shared with
 * the orb's particle table, which also uses the two members that have no outline.
 */
#pragma once

#include <QColor>
#include <QPainterPath>
#include "look_painted_item.h"
#include <QtQml/qqmlregistration.h>

namespace twk::look {

// The particle shapes of the orb illustration, in their fixed order.
namespace GlyphShapes {
Q_NAMESPACE
QML_NAMED_ELEMENT(GlyphShape)
enum class GlyphShape { dot, ring, diamond, triangle, bar };
// Registers the member names with the meta-object system. QMetaEnum::fromType, on which enumText
// relies, does not compile for an enumeration without this.
Q_ENUM_NS(GlyphShape)
} // namespace GlyphShapes
using GlyphShapes::GlyphShape;

struct GlowOutlineInputs {
    GlyphShape shape = GlyphShape::ring;
    // A default QColor is invalid yet reports full alpha, so the zero-alpha test in strokeBlurred
    // does not skip an outline whose colour was never set.
    QColor color; // c
    // Sigma of the wide pass; the sharp pass uses 0.4 of it.
    double blur = 0; // b
    // Compares field by field, so a new field needs a term here, or a change in it alone counts as
    // no change.
    static bool shouldRepaint(const GlowOutlineInputs &previous, const GlowOutlineInputs &next)
    {
        return previous.color != next.color || previous.shape != next.shape || previous.blur != next.blur;
    }
};

struct LightStreakInputs {
    QColor color;
    double blur = 0;
    static bool shouldRepaint(const LightStreakInputs &previous, const LightStreakInputs &next)
    {
        return previous.color != next.color || previous.blur != next.blur;
    }
};

struct GlowTriangleInputs {
    // Stroked last and without blur, over the glow.
    QColor line; // c
    QColor glow; // q
    static bool shouldRepaint(const GlowTriangleInputs &previous, const GlowTriangleInputs &next)
    {
        return previous.line != next.line || previous.glow != next.glow;
    }
};

// The outline a particle shape strokes; empty for dot and bar.
QPainterPath glowOutlinePath(GlyphShape shape, QSizeF size);
QRectF lightStreakBar(QSizeF size);

// These draw from the painter's origin into a box of the given size. Blur spills past that box, so
// the caller has to leave room around it.
void paintGlowOutline(QPainter &p, QSizeF size, const GlowOutlineInputs &in);
void paintLightStreak(QPainter &p, QSizeF size, const LightStreakInputs &in);
void paintGlowTriangle(QPainter &p, QSizeF size, const GlowTriangleInputs &in);

// Shows nothing while shape is dot or bar, since those have no outline path.
class GlowOutlinePainter : public LookPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(twk::look::GlyphShapes::GlyphShape shape READ shape WRITE setShape NOTIFY inputsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY inputsChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY inputsChanged)
public:
    explicit GlowOutlinePainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    GlyphShape shape() const { return in_.shape; }
    QColor color() const { return in_.color; }
    double blur() const { return in_.blur; }
    void setShape(GlyphShape s);
    void setColor(const QColor &c);
    void setBlur(double b);
signals:
    // One signal notifies for all the properties, so a change to one also re-evaluates bindings on
    // the others.
    void inputsChanged();

private:
    GlowOutlineInputs in_;
};

// The visible bar is thinner than the item: height sets both its thickness and, through that, the
// rounding of its ends.
class LightStreakPainter : public LookPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY inputsChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY inputsChanged)
public:
    explicit LightStreakPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    QColor color() const { return in_.color; }
    double blur() const { return in_.blur; }
    void setColor(const QColor &c);
    void setBlur(double b);
signals:
    void inputsChanged();

private:
    LightStreakInputs in_;
};

// Has no blur property, because the glow's sigma is fixed in paintGlowTriangle.
class GlowTrianglePainter : public LookPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor NOTIFY inputsChanged)
public:
    explicit GlowTrianglePainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    QColor lineColor() const { return in_.line; }
    QColor glowColor() const { return in_.glow; }
    void setLineColor(const QColor &c);
    void setGlowColor(const QColor &c);
signals:
    void inputsChanged();

private:
    GlowTriangleInputs in_;
};

} // namespace twk::look
