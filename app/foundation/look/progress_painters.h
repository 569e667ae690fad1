/*
 * Declares four Qt Quick items that draw a loader, a progress ring, a grid and a check mark from
 * bindable properties. Each item keeps its values in one inputs struct, whose static shouldRepaint
 * compares the old and new state and so decides whether a property change leads to a redraw. The
 * drawing itself is in free functions that need just a painter, a size and that struct, so it also
 * works without an item. The small namespaces hold the geometry those functions share.
 */
#pragma once

#include <QColor>
#include <QPainterPath>
#include "look_painted_item.h"
#include <QtQml/qqmlregistration.h>

namespace twk::look {

// The loader's state for one frame. angle is in radians, clockwise from the rightmost point; pulse
// swells the sizes and opacities, and at 1 it brings the arc to full opacity (0.7 + 0.3).
struct OrbitLoaderInputs {
    double pulse = 0; // u
    double angle = 0; // a
    QColor arc; // c
    QColor ring; // k
    QColor glow; // q

    // Colours are not compared: they do not change between frames.
    static bool shouldRepaint(const OrbitLoaderInputs &previous, const OrbitLoaderInputs &next)
    {
        // A field added for animation must be compared here as well, or setting it will not redraw
        // the item.
        return previous.pulse != next.pulse || previous.angle != next.angle;
    }
};

namespace orbitloader {
// One dot behind the loader's head, ready to paint: the radius is held within 0.5 … 4 and alpha is
// on the 0 … 255 scale.
struct TrailDot {
    QPointF centre;
    double radius;
    int alpha;
};
TrailDot trailDot(QSizeF size, double pulse, double angle, int i); // i = 1 … 4
QPainterPath centreDiamond(QSizeF size, double pulse);
// Depends on the width alone, 35 for a width of 100, so a non-square size does not distort the
// ring.
double ringRadius(QSizeF size);
} // namespace orbitloader

void paintOrbitLoader(QPainter &p, QSizeF size, const OrbitLoaderInputs &in);

// progress is the fraction of a full clockwise turn from twelve o'clock: 0.25 ends the arc at
// three o'clock. At 0 or below only the track is drawn.
struct FocusProgressRingInputs {
    double progress = 0; // f
    QColor track; // k
    QColor first; // c1
    QColor second; // c2

    static bool shouldRepaint(const FocusProgressRingInputs &previous, const FocusProgressRingInputs &next)
    {
        // A changed colour is stored and signalled without a repaint; it becomes visible when
        // progress next changes or the item is redrawn for another reason.
        return previous.progress != next.progress;
    }
};

namespace focusring {
// The gradient's closing colour, the same whatever first and second are set to.
inline const QColor kSweepEnd {0xFF, 0x44, 0x44};
bool drawsArc(double progress);
bool drawsTipGlow(double progress);
QPointF tipCentre(QSizeF size, double progress);
} // namespace focusring

void paintFocusProgressRing(QPainter &p, QSizeF size, const FocusProgressRingInputs &in);

struct GridBackgroundInputs {
    // Its own alpha has no effect, because painting replaces it with an opacity of 0.03.
    QColor line; // c
    static bool shouldRepaint(const GridBackgroundInputs &previous, const GridBackgroundInputs &next)
    {
        return previous.line != next.line;
    }
};

namespace grid {
QList<double> lineOffsets(double extent); // 0, 40, 80, … while below extent
}

void paintGridBackground(QPainter &p, QSizeF size, const GridBackgroundInputs &in);

// One progress value drives both parts: the circle is drawn over 0 … 0.62 and the check mark over
// 0.38 … 1. mark and ring are painted with their own alpha, while glow has its alpha replaced by
// 0.18 * progress.
struct SuccessCheckInputs {
    double progress = 0; // t
    QColor mark; // c
    QColor ring; // k
    QColor glow; // q

    static bool shouldRepaint(const SuccessCheckInputs &previous, const SuccessCheckInputs &next)
    {
        // Colours count here, so a colour change redraws even a finished, motionless check mark.
        return previous.progress != next.progress || previous.mark != next.mark || previous.ring != next.ring ||
            previous.glow != next.glow;
    }
};

namespace successcheck {
double arcProgress(double t); // A
double checkProgress(double t); // C
// The check mark's polyline at check progress c (empty when c ≤ 0).
QList<QPointF> checkPoints(QSizeF size, double c);
// Half the shorter side less 5, so the circle fits a non-square item.
double radius(QSizeF size);
} // namespace successcheck

void paintSuccessCheck(QPainter &p, QSizeF size, const SuccessCheckInputs &in);

// Holds no animation of its own: pulse and angle have to be driven from outside, and each change
// of either requests one repaint.
class OrbitLoaderPainter : public LookPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double pulse READ pulse WRITE setPulse NOTIFY inputsChanged)
    Q_PROPERTY(double angle READ angle WRITE setAngle NOTIFY inputsChanged)
    Q_PROPERTY(QColor arcColor READ arcColor WRITE setArcColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor ringColor READ ringColor WRITE setRingColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor NOTIFY inputsChanged)
public:
    explicit OrbitLoaderPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    double pulse() const { return in_.pulse; }
    double angle() const { return in_.angle; }
    QColor arcColor() const { return in_.arc; }
    QColor ringColor() const { return in_.ring; }
    QColor glowColor() const { return in_.glow; }
    void setPulse(double v);
    void setAngle(double v);
    void setArcColor(const QColor &c);
    void setRingColor(const QColor &c);
    void setGlowColor(const QColor &c);
signals:
    // setPainterInput emits this from outside the class, so the name must stay as it is. It is the
    // notifier of each property, so one change makes bindings on the others re-evaluate too.
    void inputsChanged();

private:
    OrbitLoaderInputs in_;
};

// Shows progress as an arc over a faint full track; animating it means setting progress
// repeatedly.
class FocusProgressRingPainter : public LookPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY inputsChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor firstColor READ firstColor WRITE setFirstColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor secondColor READ secondColor WRITE setSecondColor NOTIFY inputsChanged)
public:
    explicit FocusProgressRingPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    double progress() const { return in_.progress; }
    QColor trackColor() const { return in_.track; }
    QColor firstColor() const { return in_.first; }
    QColor secondColor() const { return in_.second; }
    void setProgress(double v);
    void setTrackColor(const QColor &c);
    void setFirstColor(const QColor &c);
    void setSecondColor(const QColor &c);
signals:
    void inputsChanged();

private:
    FocusProgressRingInputs in_;
};

// A static backdrop: it redraws for a new line colour, and the line positions are worked out from
// the size on each paint.
class GridBackgroundPainter : public LookPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY inputsChanged)
public:
    explicit GridBackgroundPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    QColor lineColor() const { return in_.line; }
    void setLineColor(const QColor &c);
signals:
    void inputsChanged();

private:
    GridBackgroundInputs in_;
};

// Plays the check mark animation as progress is moved from 0 to 1; leaving it at 1 shows the
// finished mark.
class SuccessCheckPainter : public LookPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY inputsChanged)
    Q_PROPERTY(QColor markColor READ markColor WRITE setMarkColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor ringColor READ ringColor WRITE setRingColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor NOTIFY inputsChanged)
public:
    explicit SuccessCheckPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    double progress() const { return in_.progress; }
    QColor markColor() const { return in_.mark; }
    QColor ringColor() const { return in_.ring; }
    QColor glowColor() const { return in_.glow; }
    void setProgress(double v);
    void setMarkColor(const QColor &c);
    void setRingColor(const QColor &c);
    void setGlowColor(const QColor &c);
signals:
    void inputsChanged();

private:
    SuccessCheckInputs in_;
};

} // namespace twk::look
