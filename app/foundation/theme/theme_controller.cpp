#include "theme/theme_controller.h"

#include "twk/common/environment.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace twk::theme {

ThemeController::ThemeController(QObject *parent)
    : ThemeController(&ThemeController::paletteLooksDark, parent)
{ }

ThemeController::ThemeController(PlatformBrightness platformIsDark, QObject *parent)
    : QObject(parent)
    , platformIsDark_(std::move(platformIsDark))
{
    state_.platformDark = platformIsDark_ ? platformIsDark_() : false;
    state_.colors = isDarkMode() ? darkAppColors : lightAppColors;
    state_.textStyles = buildAppTextStyles(state_.colors);
    to_ = state_.colors;
    toStyles_ = state_.textStyles;

    animation_.setDuration(kAnimationMs);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        State next = state_;
        next.colors = lerpAppColors(from_, to_, t);
        next.textStyles = lerpAppTextStyles(fromStyles_, toStyles_, t);
        state_ = std::move(next);
        emit changed();
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this]() {
        State next = state_;
        next.colors = to_;
        next.textStyles = toStyles_;
        state_ = std::move(next);
        emit changed();
    });
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
}

bool ThemeController::isDarkMode() const
{
    return state_.mode == Mode::Dark || (state_.mode == Mode::System && state_.platformDark);
}

bool ThemeController::isAnimating() const
{
    return animation_.state() == QAbstractAnimation::Running;
}

void ThemeController::setMode(Mode mode)
{
    if (mode == state_.mode)
        return;
    State next = state_;
    next.mode = mode;
    retarget(std::move(next));
}

void ThemeController::toggle()
{
    setMode(isDarkMode() ? Mode::Light : Mode::Dark);
}

void ThemeController::platformBrightnessChanged()
{
    State next = state_;
    next.mode = Mode::System;
    next.platformDark = platformIsDark_ ? platformIsDark_() : false;
    retarget(std::move(next));
}

void ThemeController::retarget(State next)
{
    const bool wasDark = isDarkMode();
    state_ = std::move(next);
    const bool dark = isDarkMode();
    if (dark == wasDark && !isAnimating()) {
        emit changed();
        return;
    }
    // A change in the middle of an animation starts from what is shown now.
    animation_.stop();
    from_ = state_.colors;
    fromStyles_ = state_.textStyles;
    to_ = dark ? darkAppColors : lightAppColors;
    toStyles_ = buildAppTextStyles(to_);
    emit changed();
    animation_.start();
}

bool ThemeController::paletteLooksDark()
{
    // Qt 6.4 reports no colour scheme: the desktop's appearance can be named
    // ("light"/"dark"), else the application palette tells.
    const QString named = qEnvironmentVariable(common::kEnvPlatformBrightness).trimmed().toLower();
    if (named == QLatin1String("dark"))
        return true;
    if (named == QLatin1String("light"))
        return false;
    if (!qGuiApp)
        return false;
    const QPalette p = QGuiApplication::palette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

bool ThemeController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        platformBrightnessChanged();
    return QObject::eventFilter(watched, event);
}

} // namespace twk::theme
