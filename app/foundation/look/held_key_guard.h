#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace twk::look {

// Keeps keys that went down before a dialog opened out of it. A key held
// while the dialog appears reaches its focused control only as auto-repeats
// and a final release, and either would press that control (Space clicks on
// release). While active, a key passes only after a fresh press seen here.
class HeldKeyGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit HeldKeyGuard(QObject *parent = nullptr);
    ~HeldKeyGuard() override;

    QWindow *window() const { return window_; }
    void setWindow(QWindow *window);
    bool active() const { return active_; }
    void setActive(bool active);

signals:
    void windowChanged();
    void activeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    void detach();

    QPointer<QWindow> window_;
    bool active_ = false;
    bool attached_ = false;
    // Keys pressed afresh since the guard became active.
    QSet<int> fresh_;
};

} // namespace twk::look
