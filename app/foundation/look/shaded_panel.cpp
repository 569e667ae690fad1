/*
 * Renders a vertical colour gradient with soft round glows into an image, pixel by pixel, and
 * shows it as a Qt Quick item. The item turns its property lists into a ShadedPanelSpec on each
 * paint and calls renderShadedPanel only if the spec, pixel size or device scale differs from the
 * cached image's. The renderer mixes in floating point and rounds once at the end with a fixed
 * noise pattern, which hides the steps an 8-bit gradient would show.
 */
#include "shaded_panel.h"

#include "decorations.h"

#include <QPainter>
#include <QQuickWindow>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace twk::look {

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Drops alpha: the gradient is opaque, and a glow's strength comes from its coverage table
// instead.
Rgb rgbOf(const QColor &c)
{
    return {c.redF(), c.greenF(), c.blueF()};
}

Rgb gradientAt(const ShadedPanelSpec &spec, double t)
{
    const auto &c = spec.colors;
    if (c.empty())
        return {};
    // Stops missing from the list are spaced evenly: three colours without stops sit at 0, 0.5 and
    // 1, so t = 0.25 is an even mix of the first two.
    const auto stopAt = [&](size_t i) {
        return i < spec.stops.size() ? spec.stops[i] : (c.size() > 1 ? double(i) / double(c.size() - 1) : 0.0);
    };
    if (t <= stopAt(0))
        return rgbOf(c.front());
    // The first segment that ends at or after t wins. Two equal stops therefore give a hard edge:
    // t on the stop takes the earlier colour, and anything above it goes on from the later one.
    for (size_t i = 1; i < c.size(); ++i) {
        const double a = stopAt(i - 1), b = stopAt(i);
        if (t <= b) {
            const double f = b > a ? (t - a) / (b - a) : 1.0;
            const Rgb p = rgbOf(c[i - 1]), q = rgbOf(c[i]);
            return {p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f};
        }
    }
    return rgbOf(c.back());
}

// A glow's coverage by distance from its centre, tabulated once per glow:
// a disc of radius r blurred with a Gaussian of `sigma`, taken along a line
// through its centre (close to the round blur for the sizes used).
struct GlowProfile {
    static constexpr int kSteps = 1024;
    double cx = 0, cy = 0, reach = 0;
    Rgb color;
    std::array<float, kSteps + 1> coverage {};

    double at(double d) const
    {
        // Also keeps the index below inside the table.
        if (d >= reach)
            return 0;
        const double u = d / reach * kSteps;
        const int i = int(u);
        return coverage[i] + (coverage[std::min(i + 1, kSteps)] - coverage[i]) * (u - i);
    }
};

GlowProfile profileOf(const PanelGlow &g, double width, double height, double scale)
{
    // The same geometry as GlowBlob with its one shadow.
    const BoxShadow shadow = glowBlobShadow(g.color, g.size, g.opacity);
    const double radius = (g.size / 2 + shadow.spread) * scale;
    // The floor keeps the division below defined when there is no blur. Lengths here are in device
    // pixels.
    const double sigma = std::max(1e-3, BoxShadow::sigmaFor(shadow.blurRadius) * scale);
    GlowProfile p;
    // Alignment runs from -1 (flush left) to 1 (flush right): a glow of size 100 in a width of 400
    // at scale 1 has its centre at 50, 200 or 350 for -1, 0 and 1.
    p.cx = ((width - g.size * scale) * (g.alignment.x() + 1) / 2) + g.size * scale / 2;
    p.cy = ((height - g.size * scale) * (g.alignment.y() + 1) / 2) + g.size * scale / 2;
    // Four sigma past the rim the coverage is about 0.00003, far below one colour step, so the
    // cut-off does not show.
    p.reach = radius + 4 * sigma;
    p.color = rgbOf(g.color);
    const double alpha = shadow.color.alphaF();
    for (int i = 0; i <= GlowProfile::kSteps; ++i) {
        const double d = p.reach * i / GlowProfile::kSteps;
        // Exactly on the rim erfc(0) is 1, which leaves half of alpha.
        p.coverage[i] = float(alpha * 0.5 * std::erfc((d - radius) / (sigma * std::sqrt(2.0))));
    }
    return p;
}

// Noise in [0, 1) that depends only on the pixel and channel, so a repaint
// draws the same grain.
double grain(uint32_t x, uint32_t y, uint32_t channel)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ channel * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    // The top 24 bits divided by 2^24 stay strictly below 1, which dithered relies on.
    return (h >> 8) * (1.0 / 16777216.0);
}

int dithered(double v, uint32_t x, uint32_t y, uint32_t channel)
{
    // The noise decides the rounding: 100.25 becomes 101 where the grain is at least 0.75, about a
    // quarter of the pixels, and 100 elsewhere, so the average keeps the fraction. Whole values
    // stay unchanged.
    return std::clamp(int(std::floor(v * 255.0 + grain(x, y, channel))), 0, 255);
}

} // namespace

QImage renderShadedPanel(QSize pixels, double scale, const ShadedPanelSpec &spec)
{
    if (pixels.isEmpty())
        return {};
    QImage img(pixels, QImage::Format_RGB32);
    std::vector<GlowProfile> glows;
    for (const PanelGlow &g : spec.glows)
        if (g.size > 0 && g.opacity > 0 && g.color.alpha() > 0)
            glows.push_back(profileOf(g, pixels.width(), pixels.height(), scale));
    // Puts t = 0 on the first row and t = 1 on the last, and avoids dividing by zero for a single
    // row.
    const double h = std::max(1, pixels.height() - 1);
    for (int y = 0; y < pixels.height(); ++y) {
        const Rgb base = gradientAt(spec, y / h);
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            Rgb c = base;
            // Glows are mixed in list order, so a later one covers an earlier one; distances are
            // taken from pixel centres.
            for (const GlowProfile &g : glows) {
                const double a = g.at(std::hypot(x + 0.5 - g.cx, y + 0.5 - g.cy));
                c = {c.r + (g.color.r - c.r) * a, c.g + (g.color.g - c.g) * a, c.b + (g.color.b - c.b) * a};
            }
            line[x] = qRgb(dithered(c.r, x, y, 0), dithered(c.g, x, y, 1), dithered(c.b, x, y, 2));
        }
    }
    img.setDevicePixelRatio(scale);
    return img;
}

ShadedPanel::ShadedPanel(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // Qt need not clear the item first, so paint has to cover the whole area with opaque pixels;
    // the RGB32 image does.
    setOpaquePainting(true);
}

ShadedPanelSpec ShadedPanel::spec() const
{
    ShadedPanelSpec s;
    for (const QVariant &v : stops_)
        s.stops.push_back(v.toDouble());
    for (const QVariant &v : colors_)
        s.colors.push_back(v.value<QColor>());
    for (const QVariant &v : glows_) {
        const QVariantMap m = v.toMap();
        // A glow without x and y is centred, one without opacity is at full strength, and one
        // without size gets 0 and is skipped by the renderer.
        s.glows.push_back({m.value("color").value<QColor>(), QPointF(m.value("x").toDouble(), m.value("y").toDouble()),
            m.value("size").toDouble(), m.value("opacity", 1.0).toDouble()});
    }
    return s;
}

void ShadedPanel::paint(QPainter *painter)
{
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
    const ShadedPanelSpec next = spec();
    // Rendering visits each pixel and glow, so a repaint with nothing changed just draws the
    // cached image again.
    if (cache_.size() != pixels || cache_.devicePixelRatio() != scale || !(next == cachedSpec_)) {
        cache_ = renderShadedPanel(pixels, scale, next);
        cachedSpec_ = next;
    }
    painter->drawImage(QRectF(0, 0, width(), height()), cache_);
}

void ShadedPanel::setGradientStops(const QVariantList &v)
{
    assign(stops_, v);
}
void ShadedPanel::setGradientColors(const QVariantList &v)
{
    assign(colors_, v);
}
void ShadedPanel::setGlows(const QVariantList &v)
{
    assign(glows_, v);
}

void ShadedPanel::assign(QVariantList &field, const QVariantList &v)
{
    // An equal list neither repaints nor signals. The cache is left alone here; paint notices the
    // new spec by comparison.
    if (v == field)
        return;
    field = v;
    update();
    emit changed();
}

} // namespace twk::look
