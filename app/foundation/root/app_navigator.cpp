#include "root/app_navigator.h"

#include "root/route_table.h"

#include <QDebug>

namespace twk::root {

QString AppNavigator::initialRouteFor(const QString &platformRoute)
{
    return (platformRoute.isEmpty() || platformRoute == QLatin1String("/")) ? RouteTable::withRole(RouteRole::Start)
                                                                            : platformRoute;
}

AppNavigator::AppNavigator(QObject *parent)
    : QObject(parent)
{ }

QStringList AppNavigator::routeNames() const
{
    QStringList out;
    for (const Route &r : stack_)
        out << r.name;
    return out;
}

bool AppNavigator::canGoBack() const
{
    return canPop() && !RouteTable::isModal(currentRoute());
}

bool AppNavigator::known(const QString &name)
{
    if (RouteTable::contains(name))
        return true;
    qWarning().noquote() << "AppNavigator: no route is named" << name;
    return false;
}

void AppNavigator::apply(QList<Route> next, Operation op, const Route &route)
{
    stack_ = std::move(next);
    emit operation(op, route.name, route.arguments);
    emit changed();
}

void AppNavigator::pushNamed(const QString &name, const QVariantMap &arguments)
{
    if (!known(name))
        return;
    auto next = stack_;
    next.append({name, arguments});
    apply(std::move(next), Operation::Push, {name, arguments});
}

void AppNavigator::replaceNamed(const QString &name, const QVariantMap &arguments)
{
    if (!known(name))
        return;
    auto next = stack_;
    if (!next.isEmpty())
        next.removeLast();
    next.append({name, arguments});
    apply(std::move(next), Operation::Replace, {name, arguments});
}

void AppNavigator::pushNamedAndRemoveAll(const QString &name, const QVariantMap &arguments)
{
    if (!known(name))
        return;
    apply({{name, arguments}}, Operation::ResetTo, {name, arguments});
}

void AppNavigator::pushNamedAboveFirst(const QString &name, const QVariantMap &arguments)
{
    if (!known(name))
        return;
    QList<Route> next;
    if (!stack_.isEmpty())
        next.append(stack_.first());
    next.append({name, arguments});
    apply(std::move(next), Operation::PushAboveFirst, {name, arguments});
}

bool AppNavigator::pop()
{
    if (stack_.size() <= 1)
        return false;
    auto next = stack_;
    next.removeLast();
    apply(std::move(next), Operation::Pop, next.last());
    return true;
}

} // namespace twk::root
