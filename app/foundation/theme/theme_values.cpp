#include "theme/theme_values.h"

namespace twk::theme {

QVariantList ThemeGradient::colors() const
{
    QVariantList out;
    for (int i = 0; i < g_.count; ++i)
        out << QColor::fromRgba(g_.colors[i]);
    return out;
}

QVariantList ThemeGradient::stops() const
{
    QVariantList out;
    for (int i = 0; i < g_.count; ++i)
        out << g_.stopAt(i);
    return out;
}

} // namespace twk::theme
