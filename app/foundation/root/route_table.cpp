#include "root/route_table.h"

#include <QCoreApplication>

namespace twk::root {

namespace {

// Filled by the features' load-time registrations, read on the UI thread after.
struct Table {
    QList<RouteSpec> routes;
    QList<const QMetaObject *> constants;
};

Table &table()
{
    static Table t;
    return t;
}

} // namespace

void RouteTable::add(const QMetaObject *constants, const QList<RouteSpec> &routes)
{
    Table &t = table();
    if (constants)
        t.constants.append(constants);
    for (const RouteSpec &spec : routes) {
        // A second declaration of a name is a programming error; the first stays.
        Q_ASSERT_X(!contains(spec.name), "RouteTable::add", qPrintable(spec.name));
        if (!contains(spec.name))
            t.routes.append(spec);
    }
}

const RouteSpec *RouteTable::find(const QString &name)
{
    for (const RouteSpec &spec : table().routes) {
        if (spec.name == name)
            return &spec;
    }
    return nullptr;
}

QString RouteTable::title(const QString &name)
{
    const RouteSpec *spec = find(name);
    return spec ? QCoreApplication::translate("twk::root::RouteTable", spec->title) : name;
}

QUrl RouteTable::screen(const QString &name)
{
    const RouteSpec *spec = find(name);
    return spec ? spec->screen : QUrl();
}

bool RouteTable::isModal(const QString &name)
{
    const RouteSpec *spec = find(name);
    return spec && spec->modal;
}

QString RouteTable::withRole(RouteRole role)
{
    for (const RouteSpec &spec : table().routes) {
        if (spec.role == role)
            return spec.name;
    }
    return {};
}

QList<RouteSpec> RouteTable::all()
{
    return table().routes;
}

QList<const QMetaObject *> RouteTable::constantSets()
{
    return table().constants;
}

} // namespace twk::root
