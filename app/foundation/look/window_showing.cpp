#include "window_showing.h"

#include <QEvent>
#include <QQuickItem>

namespace twk::look {

WindowShowing::WindowShowing(QObject *attachee)
    : QObject(attachee)
{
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
    if (watched == window_ && event->type() == QEvent::Expose) {
        // The window's exposed flag is set before the event is sent.
        refresh();
    }
    return false;
}

void WindowShowing::refresh()
{
    const bool shown = windowShown(window_);
    if (shown == shown_)
        return;
    shown_ = shown;
    emit shownChanged();
}

} // namespace twk::look
