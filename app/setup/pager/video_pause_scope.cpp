#include "pager/video_pause_scope.h"

#include <utility>

namespace twk::setup {

namespace {

// The item an object sits in: itself, or its nearest item among its parents.
QQuickItem *itemOf(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(o))
            return item;
    }
    return nullptr;
}

} // namespace

VideoPauseScopeAttached::VideoPauseScopeAttached(QObject *attachee)
    : QObject(attachee)
    , attachee_(attachee)
{
    resolve();
}

void VideoPauseScopeAttached::resolve()
{
    for (const QMetaObject::Connection &c : std::as_const(watches_))
        disconnect(c);
    watches_.clear();
    scope_ = nullptr;
    // Every item up to the scope is watched: a move anywhere on that path
    // can put another scope, or none, above the attachee.
    for (QQuickItem *item = itemOf(attachee_); item; item = item->parentItem()) {
        if (auto *scope = qobject_cast<VideoPauseScope *>(item)) {
            scope_ = scope;
            watches_.append(connect(scope, &VideoPauseScope::activeChanged, this, &VideoPauseScopeAttached::refresh));
            watches_.append(connect(scope, &QObject::destroyed, this, &VideoPauseScopeAttached::resolve));
            break;
        }
        watches_.append(connect(item, &QQuickItem::parentChanged, this, &VideoPauseScopeAttached::resolve));
    }
    refresh();
}

void VideoPauseScopeAttached::refresh()
{
    const bool active = scope_ ? scope_->active() : true;
    if (active == active_)
        return;
    active_ = active;
    emit activeChanged();
}

VideoPauseScope::VideoPauseScope(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
}

void VideoPauseScope::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    emit activeChanged();
}

VideoPauseScopeAttached *VideoPauseScope::qmlAttachedProperties(QObject *object)
{
    return new VideoPauseScopeAttached(object);
}

} // namespace twk::setup
