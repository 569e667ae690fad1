#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace twk::root {

struct Route {
    QString name;
    QVariantMap arguments;
    bool operator==(const Route &) const = default;
};

// The application's navigator: the route stack as one immutable value. The QML
// stack view follows its `operation` signal; logic and tests read the stack.
// A name that no feature declares (see RouteTable) is refused with a warning,
// so a mistyped route fails a test instead of showing an empty screen.
class AppNavigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the root scope")
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY changed)
    Q_PROPERTY(QStringList routeNames READ routeNames NOTIFY changed)
    Q_PROPERTY(int depth READ depth NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
public:
    enum class Operation { Push, Replace, ResetTo, Pop, PushAboveFirst };
    Q_ENUM(Operation)

    // The platform's route when it is not "/", else the start route (sign-in).
    static QString initialRouteFor(const QString &platformRoute);

    explicit AppNavigator(QObject *parent = nullptr);

    const QList<Route> &stack() const { return stack_; }
    QString currentRoute() const { return stack_.isEmpty() ? QString() : stack_.last().name; }
    QStringList routeNames() const;
    int depth() const { return int(stack_.size()); }

    Q_INVOKABLE void pushNamed(const QString &name, const QVariantMap &arguments = {});
    // Replaces the current route; the current screen leaves the stack.
    Q_INVOKABLE void replaceNamed(const QString &name, const QVariantMap &arguments = {});
    // Pushes the route and removes every other one.
    Q_INVOKABLE void pushNamedAndRemoveAll(const QString &name, const QVariantMap &arguments = {});
    // Pushes the route directly above the first (bottom) route, removing every route between.
    Q_INVOKABLE void pushNamedAboveFirst(const QString &name, const QVariantMap &arguments = {});
    Q_INVOKABLE bool pop();
    // Whether a route lies below the current one (back navigation has somewhere to go).
    Q_INVOKABLE bool canPop() const { return stack_.size() > 1; }
    // Whether the user's back action may pop: a route lies below and the current one is not modal.
    bool canGoBack() const;

signals:
    void changed();
    void operation(twk::root::AppNavigator::Operation op, const QString &name, const QVariantMap &arguments);

private:
    void apply(QList<Route> next, Operation op, const Route &route);
    static bool known(const QString &name);

    QList<Route> stack_;
};

} // namespace twk::root
