#pragma once

#include "theme/app_colors.h"
#include "theme/app_text_styles.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace twk::theme {

// Read-only QML views of the palette and the text styles.
class ThemeGradient {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QVariantList colors READ colors CONSTANT)
    Q_PROPERTY(QVariantList stops READ stops CONSTANT)
    Q_PROPERTY(double x1 READ x1 CONSTANT)
    Q_PROPERTY(double y1 READ y1 CONSTANT)
    Q_PROPERTY(double x2 READ x2 CONSTANT)
    Q_PROPERTY(double y2 READ y2 CONSTANT)
public:
    ThemeGradient() = default;
    explicit ThemeGradient(const AppGradient &g)
        : g_(g)
    { }
    QVariantList colors() const;
    QVariantList stops() const;
    double x1() const { return g_.x1; }
    double y1() const { return g_.y1; }
    double x2() const { return g_.x2; }
    double y2() const { return g_.y2; }
    bool operator==(const ThemeGradient &o) const { return g_ == o.g_; }

private:
    AppGradient g_;
};

class ThemeColors {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor surfaceRaised READ surfaceRaised CONSTANT)
    Q_PROPERTY(QColor surfaceHover READ surfaceHover CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor borderStrong READ borderStrong CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted READ textMuted CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentHover READ accentHover CONSTANT)
    Q_PROPERTY(QColor accentSoft READ accentSoft CONSTANT)
    Q_PROPERTY(QColor accentBorder READ accentBorder CONSTANT)
    Q_PROPERTY(QColor accentGlow READ accentGlow CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor warningSoft READ warningSoft CONSTANT)
    Q_PROPERTY(QColor warningBorder READ warningBorder CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor errorSoft READ errorSoft CONSTANT)
    Q_PROPERTY(QColor errorBorder READ errorBorder CONSTANT)
    Q_PROPERTY(QColor barrier READ barrier CONSTANT)
    Q_PROPERTY(QColor shadowTint READ shadowTint CONSTANT)
    Q_PROPERTY(twk::theme::ThemeGradient accentGradient READ accentGradient CONSTANT)
    Q_PROPERTY(twk::theme::ThemeGradient backgroundGradient READ backgroundGradient CONSTANT)
public:
    ThemeColors() = default;
    explicit ThemeColors(const AppColors &c)
        : c_(c)
    { }
    QColor background() const { return QColor::fromRgba(c_.background); }
    QColor surface() const { return QColor::fromRgba(c_.surface); }
    QColor surfaceRaised() const { return QColor::fromRgba(c_.surfaceRaised); }
    QColor surfaceHover() const { return QColor::fromRgba(c_.surfaceHover); }
    QColor border() const { return QColor::fromRgba(c_.border); }
    QColor borderStrong() const { return QColor::fromRgba(c_.borderStrong); }
    QColor textPrimary() const { return QColor::fromRgba(c_.textPrimary); }
    QColor textSecondary() const { return QColor::fromRgba(c_.textSecondary); }
    QColor textMuted() const { return QColor::fromRgba(c_.textMuted); }
    QColor accent() const { return QColor::fromRgba(c_.accent); }
    QColor accentHover() const { return QColor::fromRgba(c_.accentHover); }
    QColor accentSoft() const { return QColor::fromRgba(c_.accentSoft); }
    QColor accentBorder() const { return QColor::fromRgba(c_.accentBorder); }
    QColor accentGlow() const { return QColor::fromRgba(c_.accentGlow); }
    QColor warning() const { return QColor::fromRgba(c_.warning); }
    QColor warningSoft() const { return QColor::fromRgba(c_.warningSoft); }
    QColor warningBorder() const { return QColor::fromRgba(c_.warningBorder); }
    QColor success() const { return QColor::fromRgba(c_.success); }
    QColor error() const { return QColor::fromRgba(c_.error); }
    QColor errorSoft() const { return QColor::fromRgba(c_.errorSoft); }
    QColor errorBorder() const { return QColor::fromRgba(c_.errorBorder); }
    QColor barrier() const { return QColor::fromRgba(c_.barrier); }
    QColor shadowTint() const { return QColor::fromRgba(c_.shadowTint); }
    ThemeGradient accentGradient() const { return ThemeGradient(c_.accentGradient); }
    ThemeGradient backgroundGradient() const { return ThemeGradient(c_.backgroundGradient); }
    const AppColors &value() const { return c_; }
    bool operator==(const ThemeColors &o) const { return c_ == o.c_; }

private:
    AppColors c_;
};

class ThemeTextStyle {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QFont font READ font CONSTANT)
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(double pixelSize READ pixelSize CONSTANT)
    Q_PROPERTY(int weight READ weight CONSTANT)
    Q_PROPERTY(double letterSpacing READ letterSpacing CONSTANT)
    Q_PROPERTY(bool hasLineHeight READ hasLineHeight CONSTANT)
    Q_PROPERTY(double lineHeight READ lineHeight CONSTANT)
    Q_PROPERTY(bool hasColor READ hasColor CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)
public:
    ThemeTextStyle() = default;
    explicit ThemeTextStyle(const AppTextStyle &s)
        : s_(s)
    { }
    QFont font() const { return s_.font(); }
    QString family() const { return s_.family; }
    double pixelSize() const { return s_.size; }
    int weight() const { return s_.weight; }
    double letterSpacing() const { return s_.letterSpacing.value_or(0.0); }
    bool hasLineHeight() const { return s_.height.has_value(); }
    // Unset heights read as 1.0, the font's own line height in QML's proportional mode.
    double lineHeight() const { return s_.height.value_or(1.0); }
    bool hasColor() const { return s_.color.has_value(); }
    QColor color() const { return s_.color ? QColor::fromRgba(*s_.color) : QColor(); }
    bool operator==(const ThemeTextStyle &o) const { return s_ == o.s_; }

private:
    AppTextStyle s_;
};

class ThemeTextStyles {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(twk::theme::ThemeTextStyle display READ display CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle headline READ headline CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle title READ title CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle titleSmall READ titleSmall CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle body READ body CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle labelLarge READ labelLarge CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle label READ label CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle caption READ caption CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle captionMuted READ captionMuted CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle overline READ overline CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle buttonLarge READ buttonLarge CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle button READ button CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle buttonSmall READ buttonSmall CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle brand READ brand CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle accentLabel READ accentLabel CONSTANT)
    Q_PROPERTY(twk::theme::ThemeTextStyle link READ link CONSTANT)
public:
    ThemeTextStyles() = default;
    explicit ThemeTextStyles(const AppTextStyles &s)
        : s_(s)
    { }
    ThemeTextStyle display() const { return ThemeTextStyle(s_.display); }
    ThemeTextStyle headline() const { return ThemeTextStyle(s_.headline); }
    ThemeTextStyle titleLarge() const { return ThemeTextStyle(s_.titleLarge); }
    ThemeTextStyle title() const { return ThemeTextStyle(s_.title); }
    ThemeTextStyle titleSmall() const { return ThemeTextStyle(s_.titleSmall); }
    ThemeTextStyle bodyLarge() const { return ThemeTextStyle(s_.bodyLarge); }
    ThemeTextStyle body() const { return ThemeTextStyle(s_.body); }
    ThemeTextStyle bodySmall() const { return ThemeTextStyle(s_.bodySmall); }
    ThemeTextStyle labelLarge() const { return ThemeTextStyle(s_.labelLarge); }
    ThemeTextStyle label() const { return ThemeTextStyle(s_.label); }
    ThemeTextStyle caption() const { return ThemeTextStyle(s_.caption); }
    ThemeTextStyle captionMuted() const { return ThemeTextStyle(s_.captionMuted); }
    ThemeTextStyle overline() const { return ThemeTextStyle(s_.overline); }
    ThemeTextStyle buttonLarge() const { return ThemeTextStyle(s_.buttonLarge); }
    ThemeTextStyle button() const { return ThemeTextStyle(s_.button); }
    ThemeTextStyle buttonSmall() const { return ThemeTextStyle(s_.buttonSmall); }
    ThemeTextStyle brand() const { return ThemeTextStyle(s_.brand); }
    ThemeTextStyle accentLabel() const { return ThemeTextStyle(s_.accentLabel); }
    ThemeTextStyle link() const { return ThemeTextStyle(s_.link); }
    const AppTextStyles &value() const { return s_; }
    bool operator==(const ThemeTextStyles &o) const { return s_ == o.s_; }

private:
    AppTextStyles s_;
};

} // namespace twk::theme
