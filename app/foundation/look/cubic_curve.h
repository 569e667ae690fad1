#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace twk::look {

// A cubic easing curve through (0, 0) and (1, 1) with two control points.
// The y values may leave [0, 1] (overshooting curves); x is solved exactly.
class CubicCurve {
public:
    constexpr CubicCurve(double x1, double y1, double x2, double y2)
        : x1_(x1)
        , y1_(y1)
        , x2_(x2)
        , y2_(y2)
    { }

    // The curve's value at time t; t is clamped to [0, 1], the ends map to 0 and 1.
    double transform(double t) const;

    double x1() const { return x1_; }
    double y1() const { return y1_; }
    double x2() const { return x2_; }
    double y2() const { return y2_; }

private:
    double x1_, y1_, x2_, y2_;
};

// The curves the animations of the shared look use.
namespace curves {
inline constexpr CubicCurve kToggleKnob {0.34, 1.56, 0.64, 1.0};
inline constexpr CubicCurve kToggleRotation {0.645, 0.045, 0.355, 1.0};
inline constexpr CubicCurve kEaseOutCubic {0.215, 0.61, 0.355, 1.0};
inline constexpr CubicCurve kEaseOutExpo {0.16, 1.0, 0.3, 1.0};
inline constexpr CubicCurve kEaseOut {0.0, 0.0, 0.58, 1.0};
inline constexpr CubicCurve kEaseIn {0.42, 0.0, 1.0, 1.0};
inline constexpr CubicCurve kEaseInOut {0.42, 0.0, 0.58, 1.0};
inline constexpr CubicCurve kEaseOutBack {0.175, 0.885, 0.32, 1.275};
} // namespace curves

// QML access to the curves: `Curves.transform(curve, t)` and the control
// points as `easing.bezierCurve` lists for stock animations.
class Curves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList toggleKnob READ toggleKnob CONSTANT)
    Q_PROPERTY(QVariantList toggleRotation READ toggleRotation CONSTANT)
    Q_PROPERTY(QVariantList easeOutCubic READ easeOutCubic CONSTANT)
    Q_PROPERTY(QVariantList easeOutExpo READ easeOutExpo CONSTANT)
    Q_PROPERTY(QVariantList easeOut READ easeOut CONSTANT)
    Q_PROPERTY(QVariantList easeIn READ easeIn CONSTANT)
    Q_PROPERTY(QVariantList easeInOut READ easeInOut CONSTANT)
    Q_PROPERTY(QVariantList easeOutBack READ easeOutBack CONSTANT)

public:
    using QObject::QObject;

    static QVariantList bezierList(const CubicCurve &c);
    QVariantList toggleKnob() const { return bezierList(curves::kToggleKnob); }
    QVariantList toggleRotation() const { return bezierList(curves::kToggleRotation); }
    QVariantList easeOutCubic() const { return bezierList(curves::kEaseOutCubic); }
    QVariantList easeOutExpo() const { return bezierList(curves::kEaseOutExpo); }
    QVariantList easeOut() const { return bezierList(curves::kEaseOut); }
    QVariantList easeIn() const { return bezierList(curves::kEaseIn); }
    QVariantList easeInOut() const { return bezierList(curves::kEaseInOut); }
    QVariantList easeOutBack() const { return bezierList(curves::kEaseOutBack); }

    // `curve` is a bezierCurve list (x1, y1, x2, y2, 1, 1).
    Q_INVOKABLE double transform(const QVariantList &curve, double t) const;
};

} // namespace twk::look
