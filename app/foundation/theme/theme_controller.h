#pragma once

#include "theme/app_colors.h"
#include "theme/app_text_styles.h"
#include "theme/theme_values.h"

#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace twk::theme {

// The application's theme: the mode (system, light, dark), the resolved dark
// flag and the palette and text styles in effect. A mode change animates for
// 200 ms, blending colours and text styles field by field. The mode starts at
// system on every run and returns to system when the platform's appearance
// changes.
class ThemeController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY changed)
    Q_PROPERTY(twk::theme::ThemeColors colors READ colors NOTIFY changed)
    Q_PROPERTY(twk::theme::ThemeTextStyles textStyles READ textStyles NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
public:
    enum class Mode { System, Light, Dark };
    Q_ENUM(Mode)

    static constexpr int kAnimationMs = 200;

    struct State {
        Mode mode = Mode::System;
        bool platformDark = false;
        AppColors colors;
        AppTextStyles textStyles;
    };

    using PlatformBrightness = std::function<bool()>; // true when the platform is dark

    explicit ThemeController(QObject *parent = nullptr);
    ThemeController(PlatformBrightness platformIsDark, QObject *parent = nullptr);

    const State &state() const { return state_; }
    Mode mode() const { return state_.mode; }
    bool isDarkMode() const;
    ThemeColors colors() const { return ThemeColors(state_.colors); }
    ThemeTextStyles textStyles() const { return ThemeTextStyles(state_.textStyles); }
    QString fontFamily() const { return kFontFamily; }
    bool isAnimating() const;

    void setMode(Mode mode);
    // Light when dark is in effect, else dark; the mode is explicit afterwards.
    Q_INVOKABLE void toggle();
    // The platform's appearance changed: back to following the system.
    void platformBrightnessChanged();

    static bool paletteLooksDark();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retarget(State next);

    PlatformBrightness platformIsDark_;
    State state_;
    AppColors from_, to_;
    AppTextStyles fromStyles_, toStyles_;
    QVariantAnimation animation_;
};

} // namespace twk::theme
