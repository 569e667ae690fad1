#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace twk::setup {

class VideoPauseScope;

// `VideoPauseScope.active` of any object: the `active` of the nearest scope
// at or above it in the item tree, true without one. It follows reparenting
// and the scope's changes, and notifies only when the value changes.
class VideoPauseScopeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    explicit VideoPauseScopeAttached(QObject *attachee);

    bool active() const { return active_; }

signals:
    void activeChanged();

private:
    void resolve();
    void refresh();

    QObject *attachee_;
    QPointer<VideoPauseScope> scope_;
    QList<QMetaObject::Connection> watches_;
    bool active_ = true;
};

// An item over a pager page that tells the videos inside it whether they may
// play (only the centred page's do). It is a focus scope too: the view gives
// the keyboard to the page, and a control of the page can hold it.
class VideoPauseScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(twk::setup::VideoPauseScopeAttached)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit VideoPauseScope(QQuickItem *parent = nullptr);

    bool active() const { return active_; }
    void setActive(bool active);

    static VideoPauseScopeAttached *qmlAttachedProperties(QObject *object);

signals:
    void activeChanged();

private:
    bool active_ = true;
};

} // namespace twk::setup
