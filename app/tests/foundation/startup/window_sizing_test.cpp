/*
 * Checks how the window's minimum size and starting frame follow from the screen size and pixel
 * ratio, and how the result is applied. The computation is a pure function tested by table;
 * applying it goes through an interface, so a recorder can stand in for a real window.
 */
#include "startup/window_sizing.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <limits>

using namespace twk::startup;

TEST(WindowSizing, Table)
{
    const QSizeF large(1440, 900), small(1280, 720);
    // Pixels are divided by the ratio first: 2880x1800 at 2 is 1440x900, which just fits and
    // starts at 0,0. Larger screens centre the frame: (1920 - 1440) / 2 = 240 and (1080 - 900) / 2
    // = 90. A height of 899 is one short and gives the small minimum with no frame, as do NaN,
    // infinite, zero and negative inputs.
    struct Case {
        double w, h, ratio;
        QSizeF minimum;
        std::optional<QRectF> frame;
    } cases[] = {
        {2880, 1800, 2, large, QRectF(0, 0, 1440, 900)},
        {1920, 1080, 1, large, QRectF(240, 90, 1440, 900)},
        {3840, 2160, 2, large, QRectF(240, 90, 1440, 900)},
        {1440, 899, 1, small, std::nullopt},
        {1366, 768, 1, small, std::nullopt},
        {NAN, 1080, 1, small, std::nullopt},
        {1920, NAN, 1, small, std::nullopt},
        {1920, 1080, NAN, small, std::nullopt},
        {1920, 1080, 0, small, std::nullopt},
        {0, 0, 1, small, std::nullopt},
        {1920, 1080, -1, small, std::nullopt},
        {std::numeric_limits<double>::infinity(), 1080, 1, small, std::nullopt},
    };
    for (const Case &c : cases) {
        const WindowSizing s = computeWindowSizing(c.w, c.h, c.ratio);
        EXPECT_EQ(s.minimumSize, c.minimum) << c.w << "x" << c.h << "@" << c.ratio;
        EXPECT_EQ(s.frame, c.frame) << c.w << "x" << c.h << "@" << c.ratio;
    }
}

namespace {
// Writes the calls down as text in the order they arrive, so one comparison catches a wrong value,
// a wrong order and an extra call.
struct RecordingControl : WindowControl {
    QStringList calls;
    void setWindowTitle(const QString &t) override { calls << "title " + t; }
    void setWindowMinimumSize(const QSizeF &s) override
    {
        calls << QStringLiteral("min %1x%2").arg(s.width()).arg(s.height());
    }
    void setWindowFrame(const QRectF &f) override
    {
        calls << QStringLiteral("frame %1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
    }
};
} // namespace

TEST(WindowSizing, SmallLayoutSetsOnlyTheMinimum)
{
    RecordingControl control;
    applyWindowSizing(computeWindowSizing(1366, 768, 1), control);
    EXPECT_EQ(control.calls, QStringList {"min 1280x720"});
}

TEST(WindowSizing, LargeLayoutSetsMinimumThenFrame)
{
    RecordingControl control;
    // The order is part of the check: the minimum has to be set before the frame.
    applyWindowSizing(computeWindowSizing(1920, 1080, 1), control);
    EXPECT_EQ(control.calls, (QStringList {"min 1440x900", "frame 240,90 1440x900"}));
}
