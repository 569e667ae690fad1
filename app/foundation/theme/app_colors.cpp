#include "theme/app_colors.h"

#include <algorithm>
#include <cmath>

namespace twk::theme {

namespace {

constexpr AppGradient accentGradientOf(QRgb from, QRgb to)
{
    AppGradient g;
    g.colors = {from, to, 0};
    g.count = 2;
    g.x1 = 0, g.y1 = 0, g.x2 = 1, g.y2 = 1; // top left to bottom right
    return g;
}

constexpr AppGradient backgroundGradientOf(QRgb a, QRgb b, QRgb c)
{
    AppGradient g;
    g.colors = {a, b, c};
    g.count = 3;
    g.stops = {0.0, 0.45, 1.0};
    g.explicitStops = true;
    g.x1 = 0, g.y1 = 0, g.x2 = 0.35, g.y2 = 1; // top to bottom, leaning right
    return g;
}

constexpr AppColors makeLight()
{
    AppColors c;
    c.background = 0xFFEBF1ED;
    c.surface = 0xFFF8FAF8;
    c.surfaceRaised = 0xFFFBFCFA;
    c.surfaceHover = 0xFFDEEAE3;
    c.border = 0xFFD0DCD5;
    c.borderStrong = 0xFFB7C5BE;
    // Text colours hold 4.5:1 on every surface (the status colours 3:1, as they label in bold);
    // the soft tints keep the lighter hues they were drawn with.
    c.textPrimary = 0xFF1A2725;
    c.textSecondary = 0xFF3E4D4A;
    c.textMuted = 0xFF5E6967;
    c.accent = 0xFF1B775C;
    c.accentHover = 0xFF2BA384;
    c.accentSoft = 0x291F8A6B;
    c.accentBorder = 0x4D1F8A6B;
    c.accentGlow = 0x331F8A6B;
    c.warning = 0xFFBD750D;
    c.warningSoft = 0x29C57A0E;
    c.warningBorder = 0x4DC57A0E;
    c.success = 0xFF1B775C;
    c.error = 0xFFAF4747;
    c.errorSoft = 0x1FC24F4F;
    c.errorBorder = 0x4DC24F4F;
    c.accentGradient = accentGradientOf(0xFF2BA384, 0xFF1B7660);
    c.backgroundGradient = backgroundGradientOf(0xFFE1ECE5, 0xFFE7EFEA, 0xFFEBF1ED);
    c.barrier = 0x991A2725;
    c.shadowTint = 0x141A2725;
    return c;
}

constexpr AppColors makeDark()
{
    AppColors c;
    c.background = 0xFF0B1215;
    c.surface = 0xFF111B20;
    c.surfaceRaised = 0xFF162228;
    c.surfaceHover = 0xFF1A2B33;
    c.border = 0xFF1E3340;
    c.borderStrong = 0xFF264050;
    c.textPrimary = 0xFFE8F0F4;
    c.textSecondary = 0xFF9BB3C2;
    c.textMuted = 0xFF7B93A0;
    c.accent = 0xFF00D4AA;
    c.accentHover = 0xFF00E8BC;
    c.accentSoft = 0x1F00D4AA;
    c.accentBorder = 0x4000D4AA;
    c.accentGlow = 0x4D00D4AA;
    c.warning = 0xFFF5A623;
    c.warningSoft = 0x1FF5A623;
    c.warningBorder = 0x33F5A623;
    c.success = 0xFF00D4AA;
    c.error = 0xFFFF6B6B;
    c.errorSoft = 0x1FFF6B6B;
    c.errorBorder = 0x40FF6B6B;
    c.accentGradient = accentGradientOf(0xFF00D4AA, 0xFF00B894);
    c.backgroundGradient = backgroundGradientOf(0xFF0A2520, 0xFF0E1E25, 0xFF0B1518);
    c.barrier = 0xCC0B1215;
    c.shadowTint = 0x330B1215;
    return c;
}

int lerpChannel(int a, int b, double t)
{
    const double v = std::round(a + (b - a) * t);
    return int(std::clamp(v, 0.0, 255.0));
}

} // namespace

constexpr AppColors kLight = makeLight();
constexpr AppColors kDark = makeDark();
const AppColors lightAppColors = kLight;
const AppColors darkAppColors = kDark;

QRgb lerpRgba(QRgb a, QRgb b, double t)
{
    if (std::isnan(t))
        t = 1.0;
    return qRgba(lerpChannel(qRed(a), qRed(b), t), lerpChannel(qGreen(a), qGreen(b), t),
        lerpChannel(qBlue(a), qBlue(b), t), lerpChannel(qAlpha(a), qAlpha(b), t));
}

AppColors lerpAppColors(const AppColors &source, const std::optional<AppColors> &target, double t)
{
    if (!target)
        return source;
    AppColors out;
#define TWK_LERP_COLOR(name) out.name = lerpRgba(source.name, target->name, t);
    TWK_APP_COLOR_FIELDS(TWK_LERP_COLOR)
#undef TWK_LERP_COLOR
    const bool takeTarget = std::isnan(t) || t >= 0.5;
    out.accentGradient = takeTarget ? target->accentGradient : source.accentGradient;
    out.backgroundGradient = takeTarget ? target->backgroundGradient : source.backgroundGradient;
    return out;
}

} // namespace twk::theme
