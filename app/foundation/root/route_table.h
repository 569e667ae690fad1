#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QUrl>

namespace twk::root {

// What the foundation needs of a route without knowing its name: the route
// the application opens on (and returns to after sign-out), and the home
// page that `openMainScreen` shows.
enum class RouteRole { Screen, Start, Home };

struct RouteSpec {
    QString name;
    // Marked with QT_TRANSLATE_NOOP("twk::root::RouteTable", ...); translated when shown.
    const char *title = "";
    // The screen's QML file.
    QUrl screen;
    RouteRole role = RouteRole::Screen;
    // A page that holds the user until code navigates away: the back action
    // (Esc, Alt+Left, Back, Backspace) never leaves it, and it fades in.
    bool modal = false;
};

// Every route of the application. Each feature module declares its own when
// libApp.so loads (see `TWK_REGISTER_ROUTES`), together with the QML object
// whose constant properties name them, so a test can hold the two together.
class RouteTable {
public:
    static void add(const QMetaObject *constants, const QList<RouteSpec> &routes);

    static const RouteSpec *find(const QString &name);
    static bool contains(const QString &name) { return find(name) != nullptr; }
    // The translated title; the name itself for an unknown route.
    static QString title(const QString &name);
    static QUrl screen(const QString &name);
    static bool isModal(const QString &name);
    // The route of a role; empty when no feature declares one.
    static QString withRole(RouteRole role);

    static QList<RouteSpec> all();
    static QList<const QMetaObject *> constantSets();
};

} // namespace twk::root

// Registers a feature's routes when the library loads: `fn` calls RouteTable::add.
#define TWK_REGISTER_ROUTES(fn) Q_CONSTRUCTOR_FUNCTION(fn)
