#pragma once

#include <QColor>
#include <QtGlobal>

#include <array>
#include <optional>

namespace twk::theme {

// A linear gradient with clamped ends. Up to three colours; without explicit
// stops the colours are spread evenly. Points are fractions of the box.
struct AppGradient {
    std::array<QRgb, 3> colors {};
    int count = 0;
    std::array<double, 3> stops {};
    bool explicitStops = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 1;

    double stopAt(int i) const { return explicitStops ? stops[i] : (count > 1 ? double(i) / (count - 1) : 0.0); }
    constexpr bool operator==(const AppGradient &) const = default;
};

// X-macro of the plain colour fields, in palette order. The two gradients sit
// between `errorBorder` and `barrier` in the palette; they are listed apart
// because they are never blended.
// One name a line, by hand: clang-format 14 rewraps these lists differently on every pass.
// clang-format off
#define TWK_APP_COLOR_FIELDS_BEFORE_GRADIENTS(X) \
    X(background) \
    X(surface) \
    X(surfaceRaised) \
    X(surfaceHover) \
    X(border) \
    X(borderStrong) \
    X(textPrimary) \
    X(textSecondary) \
    X(textMuted) \
    X(accent) \
    X(accentHover) \
    X(accentSoft) \
    X(accentBorder) \
    X(accentGlow) \
    X(warning) \
    X(warningSoft) \
    X(warningBorder) \
    X(success) \
    X(error) \
    X(errorSoft) \
    X(errorBorder)
// clang-format on
#define TWK_APP_COLOR_FIELDS_AFTER_GRADIENTS(X) X(barrier) X(shadowTint)
#define TWK_APP_COLOR_FIELDS(X) TWK_APP_COLOR_FIELDS_BEFORE_GRADIENTS(X) TWK_APP_COLOR_FIELDS_AFTER_GRADIENTS(X)

// The colour palette: 23 colours (ARGB, translucent ones stored with their
// alpha) and 2 gradients. Immutable by convention; replaced whole.
struct AppColors {
#define TWK_DECLARE_COLOR(name) QRgb name = 0;
    TWK_APP_COLOR_FIELDS_BEFORE_GRADIENTS(TWK_DECLARE_COLOR)
    AppGradient accentGradient;
    AppGradient backgroundGradient;
    TWK_APP_COLOR_FIELDS_AFTER_GRADIENTS(TWK_DECLARE_COLOR)
#undef TWK_DECLARE_COLOR

    constexpr bool operator==(const AppColors &) const = default;
};

extern const AppColors lightAppColors;
extern const AppColors darkAppColors;

// Channel-wise linear interpolation (alpha, red, green, blue), rounded and
// clamped; a NaN fraction counts as the end.
QRgb lerpRgba(QRgb a, QRgb b, double t);

// Colours blend field by field; each gradient is taken whole from the target
// from t >= 0.5 (or NaN) on. Without a target palette the source is returned.
AppColors lerpAppColors(const AppColors &source, const std::optional<AppColors> &target, double t);

} // namespace twk::theme
