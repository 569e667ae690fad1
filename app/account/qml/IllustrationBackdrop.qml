import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// The shading of the illustration half of the wide sign-in and account
// layouts: the second gradient and, in the dark theme only, two soft glows.
// Drawn dithered, as the gradient spans only a few levels of each channel.
ShadedPanel {
    gradientStops: Theme.colors.backgroundGradient.stops
    gradientColors: Theme.colors.backgroundGradient.colors
    glows: Theme.isDarkMode ? [
        { color: Theme.colors.accent, x: -0.4, y: -0.6, size: 500, opacity: 0.08 },
        { color: Theme.colors.accentHover, x: 0.5, y: 0.7, size: 350, opacity: 0.05 }
    ] : []
}
