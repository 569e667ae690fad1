/*
 * Brings the whole application up inside this process against a test backend and daemon, drives
 * its window as a user would until the requested screen shows, then idles there. The order
 * matters: the test system starts first because its addresses go into the environment and the
 * config, and the set-up state is stored before the app runs. Steps that miss their goal leave
 * through fail, so the ready line appears only once the screen was reached. From then on the end
 * of standard input quits the event loop.
 */
#include "screen_driver.h"

#include "e2e/session_system.h"

#include "app_entry.h"
#include "channels/method_channel.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "sessions_routes.h"
#include "settings/user_settings_notifier.h"
#include "startup/preference_store.h"
#include "support/qml_harness.h"
#include "support/test_support.h"
#include "support/window_driver.h"
#include "wizard/setup_routes.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>

namespace twk::bench {

using test::waitUntil;

namespace {

constexpr char kEmail[] = "demo@tarnwick.test";
constexpr char kPassword[] = "focus-demo-2026";

// Returns 1 so that a caller can leave with `return fail(...)`. With a null `system` only the
// reason is printed, without logs.
int fail(const char* what, test::SessionSystem* system = nullptr) {
  std::fprintf(stderr, "app_bench: %s\n", what);
  if (system) std::fprintf(stderr, "%s\n", qPrintable(system->logs()));
  return 1;
}

}  // namespace

QStringList benchScreens() {
  return {"sign-in", "home", "setup-wizard", "active-session", "active-hidden"};
}

int runScreen(int argc, char** argv, const QString& screen) {
  app::prepareApplicationIdentity();
  QGuiApplication application(argc, argv);

  // Locals are destroyed in reverse order, so the view declared further down goes before the
  // temporary directory, this system and the application object.
  test::SessionSystem system;
  if (!system.start()) return fail(qPrintable(system.failure()));
  QTemporaryDir dir;
  const bool wizard = screen == QLatin1String("setup-wizard");
  const QString preferences = dir.filePath("preferences.ini");
  // The same flag also decides the host's answer below, so both sources agree: "setup-wizard"
  // stores false, the other screens true.
  startup::PreferenceStore(preferences).setValue(QStringLiteral("setup_completed"), !wizard);
  // The set-up probe reads the daemon's port from the environment.
  qputenv("TWK_DAEMON_PORT", QByteArray::number(system.daemonUrl().port()));
  qputenv("TWK_FONTS_DIR", TWK_BENCH_CONTENTS_DIR "/Resources/fonts");
  qputenv("TWK_INFO_PLIST", TWK_BENCH_CONTENTS_DIR "/Info.plist");
  // Read only after the variables above are set; the fields that must point at the test system and
  // the temporary directory are then overwritten.
  AppConfig config = AppConfig::fromEnvironment();
  config.apiBaseUrl = system.backendUrl();
  config.sessionBaseUrl = system.backendUrl();
  config.daemonUrl = system.daemonUrl();
  config.appDataDir = dir.filePath("app-data");
  config.preferencesPath = preferences;

  QQuickView view;
  view.resize(1280, 800);
  // The wizard opens when the host reports the machine not set up.
  test::answerAsTheHost(channels::ChannelMessenger::of(view.engine()), nullptr, !wizard);
  app::runApp(view, config);
  view.show();
  if (!waitUntil([&] { return view.isExposed(); })) return fail("the window was never exposed");
  view.requestActivate();

  auto* scope = root::RootProviderScope::of(view.engine());
  const auto route = [&] { return scope->navigator()->currentRoute(); };
  test::WindowDriver window(view);
  if (!window.waitFor("emailField")) return fail("no sign-in screen");
  if (screen != QLatin1String("sign-in")) {
    if (!window.signIn(kEmail, kPassword)) return fail("could not sign in");
    const QString after = wizard ? setup::SetupRoutes::kWizard : sessions::SessionsRoutes::kHome;
    // For "active-session" this waits for the home route and goes on from there, while "home" is
    // finished at this point.
    if (!waitUntil([&] { return route() == after; }, 30000))
      return fail(qPrintable("never reached " + after + ", at " + route()), &system);
  }
  // Matches "active-session" and "active-hidden", which differ only in the final hide(): the
  // hidden window belongs to a session that is already running.
  if (screen.startsWith(QLatin1String("active"))) {
    auto* settings = scope->container()->read<sessions::UserSettingsNotifier>();
    if (!waitUntil([&] { return settings->hasValue(); })) return fail("no user settings");
    if (!window.startNewWorkingSession() || !window.wizardNext(1) || !window.wizardNext(2) ||
        !window.waitFor("wizardPrimaryButton"))
      return fail("could not go through the new-session wizard", &system);
    window.click("wizardPrimaryButton");
    if (!window.waitFor("activeView", 60000)) return fail("the session never ran", &system);
    if (screen == QLatin1String("active-hidden")) view.hide();
  }

  std::printf("%s\n", kReadyLine);
  // Standard output is fully buffered on a pipe, so without the flush a waiting reader would not
  // see the line while the process keeps running.
  std::fflush(stdout);
  // The bench closes our standard input when it has its figures.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
    char buffer[64];
    // Zero is end of input and a negative result an error; both quit. Bytes that do arrive are
    // dropped, but they must be read or the notifier would keep firing.
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) application.quit();
  });
  return application.exec();
}

}  // namespace twk::bench
