// The host's entry: application, window and engine, then App.
#include "app_delegate.h"
#include "app_entry.h"

#include "platform/daemon/service_manager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string_view>

namespace {

// `Tarnwick --register-daemon` / `--unregister-daemon`: the same registration
// the set-up wizard performs, for scripts and a developer's run command.
std::optional<int> runRegistrationCommand(int argc, char *argv[])
{
    if (argc != 2)
        return std::nullopt;
    const std::string_view arg = argv[1];
    if (arg != "--register-daemon" && arg != "--unregister-daemon")
        return std::nullopt;
    QCoreApplication app(argc, argv);
    const auto manager =
        twk::host::daemon::makeServiceManager(twk::host::daemon::ServiceManagerSettings::fromEnvironment());
    const auto error = arg == "--register-daemon" ? manager->registerService() : manager->unregisterService();
    if (error) {
        std::fprintf(stderr, "Tarnwick: %s\n", qPrintable(error->message));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const auto status = runRegistrationCommand(argc, argv))
        return *status;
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
