// The host's entry: application, window and engine, then App.
#include "app_delegate.h"
#include "app_entry.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>

int main(int argc, char *argv[])
{
    twk::app::prepareApplicationIdentity();
    QGuiApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(twk::host::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    QQuickView view;
    view.resize(1280, 800); // the main window's own frame, before App sizes it

    auto delegate = std::make_shared<twk::host::AppDelegate>();
    // Launching has finished once the event loop runs; calls App makes before
    // that wait in the messenger for the handlers.
    QTimer::singleShot(0, &app, [&]() { delegate->applicationDidFinishLaunching(view.engine()); });

    twk::app::runApp(view, twk::AppConfig::fromEnvironment());
    view.show();
    return app.exec();
}
