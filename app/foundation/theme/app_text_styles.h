#pragma once

#include "theme/app_colors.h"

#include <QFont>
#include <QString>

#include <optional>

namespace twk::theme {

inline const QString kFontFamily = QStringLiteral("Outfit");

// One text style. Unset properties inherit from the surrounding style.
struct AppTextStyle {
    QString family = kFontFamily;
    double size = 14;
    int weight = 400;
    std::optional<double> letterSpacing;
    std::optional<double> height; // line height as a multiple of the size
    std::optional<QRgb> color;

    QFont font() const;
    bool operator==(const AppTextStyle &) const = default;
};

// One name a line, by hand: clang-format 14 rewraps these lists differently on every pass.
// clang-format off
#define TWK_APP_TEXT_STYLE_FIELDS(X) \
    X(display) \
    X(headline) \
    X(titleLarge) \
    X(title) \
    X(titleSmall) \
    X(bodyLarge) \
    X(body) \
    X(bodySmall) \
    X(labelLarge) \
    X(label) \
    X(caption) \
    X(captionMuted) \
    X(overline) \
    X(buttonLarge) \
    X(button) \
    X(buttonSmall) \
    X(brand) \
    X(accentLabel) \
    X(link)
// clang-format on

struct AppTextStyles {
#define TWK_DECLARE_STYLE(name) AppTextStyle name;
    TWK_APP_TEXT_STYLE_FIELDS(TWK_DECLARE_STYLE)
#undef TWK_DECLARE_STYLE
    bool operator==(const AppTextStyles &) const = default;
};

AppTextStyles buildAppTextStyles(const AppColors &colors);

// Numbers and colours blend; everything else switches at the halfway point.
AppTextStyle lerpAppTextStyle(const AppTextStyle &a, const AppTextStyle &b, double t);
AppTextStyles lerpAppTextStyles(const AppTextStyles &source, const std::optional<AppTextStyles> &target, double t);

} // namespace twk::theme
