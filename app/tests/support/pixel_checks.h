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

// The longest run of pixels of exactly one colour along the column `x` of
// `img`, from row `top` to row `bottom` (exclusive).
int longestEqualRun(const QImage &img, int x, int top, int bottom);

} // namespace twk::test
