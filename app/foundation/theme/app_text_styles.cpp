#include "theme/app_text_styles.h"

#include <algorithm>
#include <cmath>

namespace twk::theme {

namespace {

AppTextStyle style(
    double size, int weight, std::optional<double> spacing, std::optional<double> height, std::optional<QRgb> color)
{
    AppTextStyle s;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = spacing;
    s.height = height;
    s.color = color;
    return s;
}

double lerpNumber(double a, double b, double t)
{
    return a + (b - a) * t;
}

template<class T> std::optional<T> pickHalfway(const std::optional<T> &a, const std::optional<T> &b, double t)
{
    return (std::isnan(t) || t >= 0.5) ? b : a;
}

std::optional<double> lerpOptional(const std::optional<double> &a, const std::optional<double> &b, double t)
{
    if (a && b)
        return lerpNumber(*a, *b, t);
    return pickHalfway(a, b, t);
}

} // namespace

QFont AppTextStyle::font() const
{
    QFont f(family);
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    if (letterSpacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return f;
}

AppTextStyles buildAppTextStyles(const AppColors &c)
{
    AppTextStyles s;
    s.display = style(36, 700, -0.5, 1.15, c.textPrimary);
    s.headline = style(26, 700, -0.4, 1.2, c.textPrimary);
    s.titleLarge = style(22, 700, -0.3, 1.25, c.textPrimary);
    s.title = style(18, 700, -0.2, 1.3, c.textPrimary);
    s.titleSmall = style(16, 700, -0.1, 1.35, c.textPrimary);
    s.bodyLarge = style(15, 400, 0.1, 1.6, c.textSecondary);
    s.body = style(14, 400, 0.1, 1.55, c.textPrimary);
    s.bodySmall = style(13, 400, 0.1, 1.5, c.textSecondary);
    s.labelLarge = style(15, 700, 0.2, std::nullopt, c.textPrimary);
    s.label = style(14, 600, 0.1, 1.4, c.textPrimary);
    s.caption = style(12, 500, 0.2, 1.4, c.textSecondary);
    s.captionMuted = style(12, 500, 0.2, std::nullopt, c.textMuted);
    s.overline = style(11, 600, 0.8, std::nullopt, c.textMuted);
    s.buttonLarge = style(15, 700, 0.2, std::nullopt, std::nullopt);
    s.button = style(14, 600, 0.2, std::nullopt, std::nullopt);
    s.buttonSmall = style(13, 600, 0.2, std::nullopt, std::nullopt);
    s.brand = style(15, 600, 1.2, std::nullopt, c.accent);
    s.accentLabel = style(13, 600, 0.3, std::nullopt, c.accent);
    s.link = style(13, 600, std::nullopt, std::nullopt, c.accent);
    return s;
}

AppTextStyle lerpAppTextStyle(const AppTextStyle &a, const AppTextStyle &b, double t)
{
    const bool second = std::isnan(t) || t >= 0.5;
    const double u = std::isnan(t) ? 1.0 : t;
    AppTextStyle out;
    out.family = second ? b.family : a.family;
    out.size = lerpNumber(a.size, b.size, u);
    // Weights step through the font's instances, as a variable axis would.
    out.weight = int(std::lround(lerpNumber(a.weight, b.weight, u) / 100.0) * 100);
    out.letterSpacing = lerpOptional(a.letterSpacing, b.letterSpacing, u);
    out.height = lerpOptional(a.height, b.height, u);
    if (a.color && b.color)
        out.color = lerpRgba(*a.color, *b.color, u);
    else
        out.color = pickHalfway(a.color, b.color, u);
    return out;
}

AppTextStyles lerpAppTextStyles(const AppTextStyles &source, const std::optional<AppTextStyles> &target, double t)
{
    if (!target)
        return source;
    AppTextStyles out;
#define TWK_LERP_STYLE(name) out.name = lerpAppTextStyle(source.name, target->name, t);
    TWK_APP_TEXT_STYLE_FIELDS(TWK_LERP_STYLE)
#undef TWK_LERP_STYLE
    return out;
}

} // namespace twk::theme
