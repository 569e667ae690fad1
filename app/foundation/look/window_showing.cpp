/*
 * Follows whether a window is visible and in use, so that blinking cursors and decorative motion
 * can stop when nobody is there. Both classes filter the window's events and restart a one-shot
 * timer at each use. When it runs out, RestingCursor stops the application-wide cursor blink, and
 * WindowShowing drops attended, while shown depends on visibility and exposure alone.
 */
#include "window_showing.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QQuickItem>

namespace twk::look {

bool isUseOfTheWindow(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::FocusIn:
        return true;
    default:
        return false;
    }
}

RestingCursor::RestingCursor(QWindow *window, int restAfterMs)
    : QObject(window)
    , window_(window)
{
    rest_.setSingleShot(true);
    rest_.setInterval(restAfterMs);
    connect(&rest_, &QTimer::timeout, this, &RestingCursor::rest);
    if (window_)
        window_->installEventFilter(this);
    rest_.start();
}

RestingCursor::~RestingCursor()
{
    // Gives the flash time back; it belongs to the whole application and would otherwise stay 0
    // after this object is gone.
    wake();
}

bool RestingCursor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_ && isUseOfTheWindow(event)) {
        wake();
        rest_.start();
    }
    // The event is only watched, never consumed.
    return false;
}

void RestingCursor::rest()
{
    // A second pass would save the 0 set below as the platform's flash time.
    if (resting_)
        return;
    resting_ = true;
    flashTime_ = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void RestingCursor::wake()
{
    if (!resting_)
        return;
    resting_ = false;
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
}

WindowShowing::WindowShowing(QObject *attachee)
    : QObject(attachee)
{
    rest_.setSingleShot(true);
    rest_.setInterval(restAfterMs);
    connect(&rest_, &QTimer::timeout, this, [this] { setUsed(false); });
    // used_ starts true, so the countdown begins now: a window nobody touches stops being attended
    // after restAfterMs.
    rest_.start();
    // Attached to anything but an item there is no window to follow: never shown.
    auto *item = qobject_cast<QQuickItem *>(attachee);
    if (!item)
        return;
    connect(item, &QQuickItem::windowChanged, this, &WindowShowing::follow);
    follow(item->window());
}

WindowShowing *WindowShowing::qmlAttachedProperties(QObject *object)
{
    return new WindowShowing(object);
}

bool WindowShowing::windowShown(const QWindow *window)
{
    return window && window->isVisible() && window->visibility() != QWindow::Minimized && window->isExposed();
}

void WindowShowing::follow(QQuickWindow *window)
{
    if (window_ == window)
        return;
    // window_ is already null if the old window was destroyed; then there is nothing to detach.
    if (window_) {
        window_->removeEventFilter(this);
        disconnect(visibility_);
    }
    window_ = window;
    if (window_) {
        // Qt has no signal for exposure; the expose event carries it.
        window_->installEventFilter(this);
        visibility_ = connect(window_, &QWindow::visibilityChanged, this, &WindowShowing::refresh);
    }
    refresh();
}

bool WindowShowing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_)
        return false;
    if (event->type() == QEvent::Expose) {
        // The window's exposed flag is set before the event is sent.
        refresh();
    } else if (isUseOfTheWindow(event)) {
        rest_.start();
        setUsed(true);
    }
    return false;
}

void WindowShowing::setUsed(bool used)
{
    if (used == used_)
        return;
    // While the window is not shown, attended is false either way and the flag changes without a
    // signal.
    const bool before = attended();
    used_ = used;
    if (attended() != before)
        emit attendedChanged();
}

void WindowShowing::refresh()
{
    const bool shown = windowShown(window_);
    if (shown == shown_)
        return;
    const bool before = attended();
    // The flag is set before either signal, so slots read the new state from both getters.
    shown_ = shown;
    emit shownChanged();
    if (attended() != before)
        emit attendedChanged();
}

} // namespace twk::look
