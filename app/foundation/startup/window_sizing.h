#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QWindow;

namespace twk::startup {

inline constexpr double kLargeWidth = 1440, kLargeHeight = 900;
inline constexpr double kSmallMinWidth = 1280, kSmallMinHeight = 720;

// Where the display offers 1440x900 logical points: that minimum and a centred
// 1440x900 frame; else only a 1280x720 minimum. Unusable numbers (NaN, zero or
// negative ratio, infinities) fall to the small layout.
struct WindowSizing {
    QSizeF minimumSize;
    std::optional<QRectF> frame; // display coordinates, origin at its top left

    bool operator==(const WindowSizing &) const = default;
};

WindowSizing computeWindowSizing(double physicalWidth, double physicalHeight, double devicePixelRatio);

// The platform's window-size control, as fire-and-forget calls on one window.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual void setWindowTitle(const QString &title) = 0;
    virtual void setWindowMinimumSize(const QSizeF &size) = 0;
    virtual void setWindowFrame(const QRectF &frame) = 0;
};

class QWindowControl : public WindowControl {
public:
    explicit QWindowControl(QWindow *window)
        : window_(window)
    { }
    void setWindowTitle(const QString &title) override;
    void setWindowMinimumSize(const QSizeF &size) override;
    void setWindowFrame(const QRectF &frame) override;

private:
    QWindow *window_;
};

// Sizes the window for the first display the platform reports.
void sizeWindowForPrimaryDisplay(WindowControl &control);
void applyWindowSizing(const WindowSizing &sizing, WindowControl &control);

} // namespace twk::startup
