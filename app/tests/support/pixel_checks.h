#pragma once

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace twk::test {

// WCAG 2 contrast ratio of two opaque colours (1 … 21).
double contrastRatio(QRgb a, QRgb b);

// The item's opacity times its ancestors': how strongly it shows.
double shownOpacity(const QQuickItem *item);

// The lowest contrast between the text item's colour, as it shows through
// its own and its ancestors' opacity, and the window's pixels behind its
// glyphs' box. The text is hidden (opacity 0, so no layout moves) for the grab.
double lowestContrastBehind(QQuickWindow &window, QQuickItem *text);

// Sets the engine's theme to dark or light and waits until the change has
// finished animating; false when it never got there.
bool setDarkTheme(QQmlEngine &engine, bool dark);

// The share (0 … 1) of the pixels along column `x` of `img`, from row `top`
// to row `bottom` (exclusive), that lie in runs of one exact colour longer
// than `run` pixels: near 1 where a shading stands in bands.
double shareInLongRuns(const QImage &img, int x, int top, int bottom, int run);

} // namespace twk::test
