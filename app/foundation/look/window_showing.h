#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace twk::look {

// Whether an event a window gets means somebody is using it.
bool isUseOfTheWindow(const QEvent *event);

// Text cursors blink only while somebody is at the window: after the rest
// interval they stand still (every blink redraws the whole window) and blink
// again at the next use. One for the application's main window.
class RestingCursor : public QObject {
    Q_OBJECT
public:
    explicit RestingCursor(QWindow *window, int restAfterMs = 10000);
    ~RestingCursor() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rest();
    void wake();

    QPointer<QWindow> window_;
    QTimer rest_;
    int flashTime_ = 0; // the platform's, while resting
    bool resting_ = false;
};

// `WindowShowing.shown`: whether the window an item sits in can be seen at
// all, that is shown, not minimised and exposed as the platform reports it.
// Endless animations bind their `running` to it, so that a hidden, minimised
// or covered window costs nothing; the scene graph stops drawing such a
// window, but a running animation would still tick its bindings.
//
// `WindowShowing.attended`: shown, and the pointer or the keyboard used it in
// the last kRestAfterMs. Motions that are only decoration (the orb) rest while
// nobody is at the window, which would otherwise pay for their frames for as
// long as the window stays open.
class WindowShowing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("WindowShowing is an attached property")
    QML_ATTACHED(WindowShowing)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool attended READ attended NOTIFY attendedChanged)

public:
    static constexpr int kRestAfterMs = 10000;
    // For tests: the rest interval of windows followed from now on.
    static inline int restAfterMs = kRestAfterMs;

    explicit WindowShowing(QObject *attachee);
    static WindowShowing *qmlAttachedProperties(QObject *object);

    bool shown() const { return shown_; }
    bool attended() const { return shown_ && used_; }
    static bool windowShown(const QWindow *window);

signals:
    void shownChanged();
    void attendedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QQuickWindow *window);
    void refresh();

    void setUsed(bool used);

    QPointer<QQuickWindow> window_;
    QMetaObject::Connection visibility_;
    QTimer rest_;
    bool shown_ = false;
    bool used_ = true; // a window that has just come up counts as used
};

} // namespace twk::look
