#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace twk::look {

// `WindowShowing.shown`: whether the window an item sits in can be seen at
// all, that is shown, not minimised and exposed as the platform reports it.
// Endless animations bind their `running` to it, so that a hidden, minimised
// or covered window costs nothing; the scene graph stops drawing such a
// window, but a running animation would still tick its bindings.
class WindowShowing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("WindowShowing is an attached property")
    QML_ATTACHED(WindowShowing)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit WindowShowing(QObject *attachee);
    static WindowShowing *qmlAttachedProperties(QObject *object);

    bool shown() const { return shown_; }
    static bool windowShown(const QWindow *window);

signals:
    void shownChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QQuickWindow *window);
    void refresh();

    QPointer<QQuickWindow> window_;
    QMetaObject::Connection visibility_;
    bool shown_ = false;
};

} // namespace twk::look
