/*
 * Filters a window's key events against a set of keys that were freshly pressed while the filter
 * was installed, and swallows events for other keys. Changing the window or the active flag goes
 * through attach() and detach(), which both empty that set, so every key must be pressed anew
 * afterwards.
 */
#include "held_key_guard.h"

#include <QKeyEvent>

namespace twk::look {

HeldKeyGuard::HeldKeyGuard(QObject *parent)
    : QObject(parent)
{ }

HeldKeyGuard::~HeldKeyGuard()
{
    detach();
}

void HeldKeyGuard::setWindow(QWindow *window)
{
    if (window_ == window)
        return;
    detach();
    window_ = window;
    if (active_)
        attach();
    emit windowChanged();
}

void HeldKeyGuard::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    if (active_)
        attach();
    else
        detach();
    emit activeChanged();
}

void HeldKeyGuard::attach()
{
    fresh_.clear();
    if (window_ && !attached_) {
        window_->installEventFilter(this);
        attached_ = true;
    }
}

void HeldKeyGuard::detach()
{
    if (window_ && attached_)
        window_->removeEventFilter(this);
    // Reset even when the window is already destroyed and window_ reads null; otherwise attach()
    // would skip installing the filter on the next window.
    attached_ = false;
    fresh_.clear();
}

bool HeldKeyGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::KeyPress) {
        if (!key->isAutoRepeat()) {
            fresh_.insert(key->key());
            return false;
        }
        // Returning true stops the event, so a repeat passes only if its first press was seen
        // here.
        return !fresh_.contains(key->key());
    }
    if (!fresh_.contains(key->key()))
        return true;
    // A release marked as auto-repeat means the key is still down, so it stays in the set until
    // the real release.
    if (!key->isAutoRepeat())
        fresh_.remove(key->key());
    return false;
}

} // namespace twk::look
