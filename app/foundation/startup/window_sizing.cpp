#include "startup/window_sizing.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace twk::startup {

WindowSizing computeWindowSizing(double physicalWidth, double physicalHeight, double devicePixelRatio)
{
    WindowSizing small {QSizeF(kSmallMinWidth, kSmallMinHeight), std::nullopt};
    if (!(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio))
        return small;
    const double w = physicalWidth / devicePixelRatio;
    const double h = physicalHeight / devicePixelRatio;
    // A comparison with NaN is false, so NaN sizes land in the small layout.
    if (!(w >= kLargeWidth && h >= kLargeHeight) || !std::isfinite(w) || !std::isfinite(h))
        return small;
    return {QSizeF(kLargeWidth, kLargeHeight),
        QRectF((w - kLargeWidth) / 2, (h - kLargeHeight) / 2, kLargeWidth, kLargeHeight)};
}

void QWindowControl::setWindowTitle(const QString &title)
{
    if (window_)
        window_->setTitle(title);
}

void QWindowControl::setWindowMinimumSize(const QSizeF &size)
{
    if (window_)
        window_->setMinimumSize(size.toSize());
}

void QWindowControl::setWindowFrame(const QRectF &frame)
{
    if (!window_)
        return;
    QRect r = frame.toRect();
    if (QScreen *screen = window_->screen())
        r.translate(screen->geometry().topLeft());
    window_->setGeometry(r);
}

void applyWindowSizing(const WindowSizing &sizing, WindowControl &control)
{
    control.setWindowMinimumSize(sizing.minimumSize);
    if (sizing.frame)
        control.setWindowFrame(*sizing.frame);
}

void sizeWindowForPrimaryDisplay(WindowControl &control)
{
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        applyWindowSizing(computeWindowSizing(NAN, NAN, NAN), control);
        return;
    }
    // Qt reports logical geometry; the physical size is that times the ratio.
    // The full display is used, not the area left by panels.
    const QScreen *screen = screens.first();
    const double ratio = screen->devicePixelRatio();
    const QSizeF logical = screen->geometry().size();
    applyWindowSizing(computeWindowSizing(logical.width() * ratio, logical.height() * ratio, ratio), control);
}

} // namespace twk::startup
