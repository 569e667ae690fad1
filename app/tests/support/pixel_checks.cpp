#include "support/pixel_checks.h"

#include "support/test_support.h"
#include "theme/theme_controller.h"

#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

namespace twk::test {

namespace {

double luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

QRgb over(QColor top, double alpha, QRgb under)
{
    const auto mix = [&](double t, int u) { return int(std::lround(t * 255 * alpha + u * (1 - alpha))); };
    return qRgb(mix(top.redF(), qRed(under)), mix(top.greenF(), qGreen(under)), mix(top.blueF(), qBlue(under)));
}

} // namespace

double shownOpacity(const QQuickItem *item)
{
    double o = 1;
    for (; item; item = item->parentItem())
        o *= item->opacity();
    return o;
}

double contrastRatio(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double lowestContrastBehind(QQuickWindow &window, QQuickItem *text)
{
    if (!text)
        return 0;
    const QColor colour = text->property("color").value<QColor>();
    const double alpha = colour.alphaF() * shownOpacity(text);
    // The glyphs' box, placed by the text's alignment inside the item.
    const double w = std::min(text->width(), text->property("contentWidth").toReal());
    const double h = std::min(text->height(), text->property("contentHeight").toReal());
    const int align = text->property("horizontalAlignment").toInt();
    const double x0 = align == Qt::AlignHCenter ? (text->width() - w) / 2
        : align == Qt::AlignRight               ? text->width() - w
                                                : 0;
    const double y0 = (text->height() - h) / 2 * (text->property("verticalAlignment").toInt() == Qt::AlignVCenter);
    const QRectF box = text->mapRectToScene(QRectF(x0, y0, w, h));

    const double was = text->opacity();
    text->setOpacity(0);
    const QImage img = window.grabWindow();
    text->setOpacity(was);
    const double dpr = img.devicePixelRatio();
    const QRect px = QRectF(box.topLeft() * dpr, box.size() * dpr).toAlignedRect().intersected(img.rect());
    if (px.isEmpty())
        return 0;
    double lowest = 21;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x) {
            const QRgb behind = img.pixel(x, y);
            lowest = std::min(lowest, contrastRatio(over(colour, alpha, behind), behind));
        }
    return lowest;
}

bool setDarkTheme(QQmlEngine &engine, bool dark)
{
    // The engine's own instance of the singleton, as the screens see it.
    const int type = qmlTypeId("Tarnwick.Foundation", 1, 0, "Theme");
    auto *theme = type >= 0 ? engine.singletonInstance<theme::ThemeController *>(type) : nullptr;
    if (!theme)
        return false;
    theme->setMode(dark ? theme::ThemeController::Mode::Dark : theme::ThemeController::Mode::Light);
    return waitUntil([&] { return theme->isDarkMode() == dark && !theme->isAnimating(); });
}

double shareInLongRuns(const QImage &img, int x, int top, int bottom, int run)
{
    top = std::max(0, top);
    bottom = std::min(bottom, img.height());
    if (bottom <= top)
        return 0;
    int inLong = 0, length = 0;
    for (int y = top; y <= bottom; ++y) {
        if (y < bottom && length > 0 && img.pixel(x, y) == img.pixel(x, y - 1)) {
            ++length;
            continue;
        }
        if (length > run)
            inLong += length;
        length = 1;
    }
    return double(inLong) / (bottom - top);
}

} // namespace twk::test
