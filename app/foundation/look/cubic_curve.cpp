#include "cubic_curve.h"

#include <algorithm>
#include <cmath>

namespace twk::look {

namespace {

double bezier(double a, double b, double m)
{
    // One coordinate of the cubic through 0, a, b, 1 at parameter m.
    const double n = 1.0 - m;
    return 3 * a * n * n * m + 3 * b * n * m * m + m * m * m;
}

double bezierSlope(double a, double b, double m)
{
    const double n = 1.0 - m;
    return 3 * a * n * n + 6 * (b - a) * n * m + 3 * (1 - b) * m * m;
}

} // namespace

double CubicCurve::transform(double t) const
{
    if (std::isnan(t) || t <= 0.0)
        return 0.0;
    if (t >= 1.0)
        return 1.0;
    // x(m) is monotonic for control x in [0, 1]: Newton steps, with bisection
    // as the fallback where the slope is flat.
    double lo = 0.0, hi = 1.0, m = t;
    for (int i = 0; i < 40; ++i) {
        const double x = bezier(x1_, x2_, m) - t;
        if (std::abs(x) < 1e-9)
            break;
        if (x > 0)
            hi = m;
        else
            lo = m;
        const double slope = bezierSlope(x1_, x2_, m);
        double next = slope > 1e-6 ? m - x / slope : -1;
        if (next <= lo || next >= hi)
            next = 0.5 * (lo + hi);
        m = next;
    }
    return bezier(y1_, y2_, m);
}

QVariantList Curves::bezierList(const CubicCurve &c)
{
    return {c.x1(), c.y1(), c.x2(), c.y2(), 1.0, 1.0};
}

double Curves::transform(const QVariantList &curve, double t) const
{
    if (curve.size() < 4)
        return std::clamp(t, 0.0, 1.0);
    return CubicCurve(curve[0].toDouble(), curve[1].toDouble(), curve[2].toDouble(), curve[3].toDouble()).transform(t);
}

} // namespace twk::look
