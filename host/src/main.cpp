// The host's entry: application, window and engine, then App.
#include "app_delegate.h"
#include "app_entry.h"

#include "platform/daemon/service_manager.h"
#include "platform/setup/proxy_switch.h"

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

twk::host::setup::ProxySwitchSettings proxySwitchSettings()
{
    const bool asRoot = twk::host::daemon::ServiceManagerSettings::fromEnvironment().daemonRunsAsRoot();
    return twk::host::setup::ProxySwitchSettings::fromEnvironment(asRoot);
}

// `Tarnwick --restore-proxy`: the login's autostart entry. Gives the user's
// desktop proxy settings back unless a live session still needs ours.
std::optional<int> runRestoreProxyCommand(int argc, char *argv[])
{
    if (argc != 2 || std::string_view(argv[1]) != "--restore-proxy")
        return std::nullopt;
    std::string error;
    const auto outcome = twk::host::setup::restoreIfAbandoned(proxySwitchSettings(), &error);
    std::printf("[Proxy] %s%s\n", twk::host::setup::describe(outcome), error.empty() ? "" : (": " + error).c_str());
    using twk::host::setup::RestoreOutcome;
    return outcome == RestoreOutcome::Failed || outcome == RestoreOutcome::KeepingFailed ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const auto status = runRegistrationCommand(argc, argv))
        return *status;
    if (const auto status = runRestoreProxyCommand(argc, argv))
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

    // At start a session of an earlier run that died gives the web back; while
    // this run lives, one whose daemon died or ended it. During a session the
    // desktop is kept pointed at the agent.
    const twk::host::setup::ProxyWatcher proxyWatcher(
        proxySwitchSettings(), std::chrono::seconds(1), [](const std::string &line) {
            std::printf("[Proxy] %s\n", line.c_str());
            std::fflush(stdout);
        });

    twk::app::runApp(view, twk::AppConfig::fromEnvironment());
    view.show();
    return app.exec();
}
