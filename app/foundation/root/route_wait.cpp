#include "root/route_wait.h"

#include "root/app_navigator.h"

namespace twk::root {

Task<Done> pushUntilEnded(AppNavigator *navigator, const QString &route)
{
    if (!navigator)
        return Task<Done>::failed(Error::program(QStringLiteral("No navigator for ") + route));
    navigator->pushNamed(route);
    if (navigator->currentRoute() != route)
        return Task<Done>::failed(Error::program(QStringLiteral("The route could not be shown: ") + route));
    Promise<Done> ended;
    auto *watcher = new QObject(navigator);
    QObject::connect(navigator, &AppNavigator::changed, watcher, [navigator, watcher, route, ended]() {
        if (navigator->routeNames().contains(route))
            return;
        ended.resolve(Done {});
        watcher->deleteLater();
    });
    return ended.task();
}

} // namespace twk::root
