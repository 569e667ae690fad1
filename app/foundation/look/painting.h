#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <functional>

namespace twk::look {

inline double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// c with its alpha replaced by round(255 * x).
QColor withOpacity(const QColor &c, double x);

// Channel-wise linear interpolation of two colours (alpha included), rounded.
QColor lerpColor(const QColor &a, const QColor &b, double t);

// Paints what `draw` paints, softened by a Gaussian of standard deviation
// `sigma` (logical pixels). `bounds` must hold everything `draw` paints; a
// sigma of 0 or less paints directly.
void paintBlurred(QPainter &p, double sigma, const QRectF &bounds, const std::function<void(QPainter &)> &draw);

// Disc of radius r at c in colour `color`, blurred by sigma.
void paintDisc(QPainter &p, QPointF c, double r, const QColor &color, double sigma = 0.0);

// Blurs a premultiplied ARGB image in place (three box passes per axis).
void blurImage(QImage &image, double sigma);

} // namespace twk::look
