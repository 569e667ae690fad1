#pragma once

#include "config/app_config.h"

#include <QString>
#include <QUrl>

class QQmlEngine;
class QQuickView;

namespace twk::root {
class RootProviderScope;
}

namespace twk::app {

// The main QML file of the Foundation module.
QUrl mainQmlUrl();

// Organisation and application names (they decide the data directories).
void prepareApplicationIdentity();

// Loads every TTF of `dir`; missing files only give a warning. Then aliases
// the icon family.
int loadFonts(const QString &dir);

// Makes theme::kIconFamily resolve to the installed icon font; false when none is found.
bool aliasIconFamily();

// Engine set-up shared by the app and the QML tests: import path, HTTP factory,
// the root scope bound to the engine.
root::RootProviderScope *installAppContext(QQmlEngine *engine, const AppConfig &config);

// Undoes what installAppContext and the screens leave in the process: the
// sign-in hand-off, the update checks, the motivation refill times and the
// cached databases. For a process that sets App up more than once, as a test
// executable does between its tests.
void resetProgramState();

// App's entry: user agent, window title and size, post-update step, the root
// application on the start route (sign-in), the prune after the first frame.
void runApp(QQuickView &view, const AppConfig &config);

} // namespace twk::app
