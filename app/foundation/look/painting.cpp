/*
 * Mixes colours and draws soft-edged shapes through a QPainter. paintBlurred has a callback draw
 * into a transparent layer, blurs that layer with blurImage and places it on the target painter;
 * paintDisc is the same path with an ellipse as the callback. blurImage imitates a Gaussian with
 * three box passes per axis, taking the widths from boxesForGauss and running boxLine over one row
 * or column at a time. Nothing is kept between calls, so a blur is paid for again each time it is
 * painted.
 */
#include "painting.h"

#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace twk::look {

QColor withOpacity(const QColor &c, double x)
{
    // The old alpha is replaced, not scaled: a half-transparent c at x = 1 comes out opaque. x =
    // 0.5 gives lround(127.5) = 128.
    QColor out = c;
    out.setAlpha(std::clamp(int(std::lround(255.0 * x)), 0, 255));
    return out;
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    auto ch = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}

namespace {

// Box widths whose three passes approximate a Gaussian of the given sigma.
std::array<int, 3> boxesForGauss(double sigma)
{
    const int n = 3;
    const double wIdeal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = int(std::floor(wIdeal));
    // Widths must be odd so that a box has a centre pixel and (box - 1) / 2 is exact. For sigma 2,
    // wIdeal is 4.12, so wl becomes 3 and wu 5; mIdeal is 1.5, m rounds to 2 and the widths are 3,
    // 3, 5.
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> sizes {};
    for (int i = 0; i < n; ++i)
        sizes[i] = i < m ? wl : wu;
    return sizes;
}

// One running-sum box pass along a line of `count` pixels, `stride` apart.
void boxLine(const quint32 *src, quint32 *dst, int count, int stride, int radius)
{
    // The copy is still needed, because blurImage goes on from dst. A sigma of 0.3 gives widths of
    // 1 and so ends up here.
    if (radius <= 0) {
        for (int i = 0; i < count; ++i)
            dst[i * stride] = src[i * stride];
        return;
    }
    const int width = 2 * radius + 1;
    int sum[4] = {0, 0, 0, 0};
    auto add = [&](int i, int sign) {
        if (i < 0 || i >= count)
            return; // outside the layer everything is transparent
        const quint32 px = src[i * stride];
        sum[0] += sign * int((px >> 24) & 0xff);
        sum[1] += sign * int((px >> 16) & 0xff);
        sum[2] += sign * int((px >> 8) & 0xff);
        sum[3] += sign * int(px & 0xff);
    };
    // Fills the window one pixel short; the loop adds i + radius before each average and drops i -
    // radius after it, so the cost per pixel does not grow with the radius. src and dst must not
    // overlap, as src is read again when a pixel leaves.
    for (int i = -radius; i < radius; ++i)
        add(i, 1);
    for (int i = 0; i < count; ++i) {
        add(i + radius, 1);
        auto avg = [width](int s) { return quint32((s + width / 2) / width); };
        dst[i * stride] = (avg(sum[0]) << 24) | (avg(sum[1]) << 16) | (avg(sum[2]) << 8) | avg(sum[3]);
        add(i - radius, -1);
    }
}

} // namespace

void blurImage(QImage &image, double sigma)
{
    if (sigma <= 0.0 || image.isNull())
        return;
    // Averaging needs premultiplied pixels, or the colour of transparent ones would bleed into the
    // result.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    const auto boxes = boxesForGauss(sigma);
    std::vector<quint32> tmp(size_t(w) * h);
    auto *data = reinterpret_cast<quint32 *>(image.bits());
    const int stride = int(image.bytesPerLine() / 4);
    for (int box : boxes) {
        const int r = (box - 1) / 2;
        // Rows go into tmp and columns come back, so each box leaves its result in the image for
        // the next one.
        for (int y = 0; y < h; ++y)
            boxLine(data + y * stride, tmp.data() + size_t(y) * w, w, 1, r);
        for (int x = 0; x < w; ++x)
            boxLine(tmp.data() + x, data + x, h, stride, r);
    }
}

void paintBlurred(QPainter &p, double sigma, const QRectF &bounds, const std::function<void(QPainter &)> &draw)
{
    if (sigma <= 0.0) {
        draw(p);
        return;
    }
    const QTransform dt = p.deviceTransform();
    const double deviceScale = std::max(1e-3, std::sqrt(std::abs(dt.determinant())));
    // Large blurs are computed at a lower resolution: the result is smooth anyway.
    const double scale = std::min(deviceScale, std::max(0.05, 12.0 / sigma));
    const double pad = std::ceil(3.0 * sigma) + 1.0;
    const QRectF area = bounds.adjusted(-pad, -pad, pad, pad);
    const QSize size(
        std::max(1, int(std::ceil(area.width() * scale))), std::max(1, int(std::ceil(area.height() * scale))));
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // lp must end before the pixels are blurred, hence the inner scope. It starts with default
        // pen and brush, so `draw` has to set its own.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.scale(scale, scale);
        lp.translate(-area.topLeft());
        draw(lp);
    }
    // Sigma is converted to layer pixels: sigma 16 at a device scale of 2 gives scale 0.75 and a
    // blur of 12.
    blurImage(layer, sigma * scale);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(area.topLeft(), QSizeF(size.width() / scale, size.height() / scale)), layer);
    p.restore();
}

void paintDisc(QPainter &p, QPointF c, double r, const QColor &color, double sigma)
{
    if (r <= 0.0 || color.alpha() == 0)
        return;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    paintBlurred(p, sigma, box, [&](QPainter &q) {
        // Without a blur q is the caller's own painter, so its pen and brush must be put back.
        q.save();
        q.setPen(Qt::NoPen);
        q.setBrush(color);
        q.drawEllipse(box);
        q.restore();
    });
}

} // namespace twk::look
