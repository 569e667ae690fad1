#include "app_entry.h"

#include "database/app_database.h"
#include "legal/licence_catalogue.h"
#include "look/window_showing.h"
#include "motivation/motivation_repository.h"
#include "net/http_client.h"
#include "net/user_agent.h"
#include "root/root_provider_scope.h"
#include "startup/package_info.h"
#include "startup/post_update_setup.h"
#include "startup/preference_store.h"
#include "startup/window_sizing.h"
#include "browsers/browser_prompt_state_repository.h"
#include "resume/live_session_resume.h"
#include "sign_in/sign_in_controller.h"
#include "theme/icon_glyphs.h"
#include "update/update_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>

Q_LOGGING_CATEGORY(lcApp, "twk.app")

namespace twk::app {

QUrl mainQmlUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Foundation/qml/Main.qml"));
}

void prepareApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Brackwell"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("brackwell.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
}

int loadFonts(const QString &dir)
{
    const QDir fonts(dir);
    const QStringList files = fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    int loaded = 0;
    for (const QString &file : files) {
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0)
            ++loaded;
        else
            qCWarning(lcApp) << "font not loaded:" << file;
    }
    if (loaded == 0)
        qCInfo(lcApp) << "no bundled fonts in" << dir << "- using the default family";
    aliasIconFamily();
    return loaded;
}

bool aliasIconFamily()
{
    using theme::kIconFamily;
    using theme::kInstalledIconFamily;
    // Screens name the icon font "MaterialIcons"; Debian's package registers it
    // as "Material Icons".
    if (!QFontDatabase::hasFamily(kInstalledIconFamily)) {
        qCWarning(lcApp) << "icon font" << kInstalledIconFamily << "not found - icons fall back";
        return false;
    }
    if (!QFont::substitutes(kIconFamily).contains(kInstalledIconFamily, Qt::CaseInsensitive))
        QFont::insertSubstitution(kIconFamily, kInstalledIconFamily);
    return true;
}

root::RootProviderScope *installAppContext(QQmlEngine *engine, const AppConfig &config)
{
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    legal::registerAppLicences();
    aliasIconFamily();
    // Controls are styled by the screens themselves; Basic takes that everywhere.
    // The style is chosen once per process, before any Controls are loaded.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        return true;
    }();
    Q_UNUSED(styled);
    // The engine does not own its factory; one serves every engine of the process.
    static net::HttpClientFactory httpFactory;
    engine->setNetworkAccessManagerFactory(&httpFactory);
    auto *scope = new root::RootProviderScope(config, engine);
    root::RootProviderScope::attach(engine, scope);
    update::UpdateChecks::instance().setMessenger(channels::ChannelMessenger::of(engine));
    // The sign-in screen hands over to the sessions' resume; neither module
    // knows the other, so the wiring is here.
    account::SignInController::setDefaultHooks(
        [](account::SignInController &screen, const QString &token, bool atStartup) {
            sessions::resumeLiveSession(
                screen, token, atStartup ? sessions::ResumeMoment::Startup : sessions::ResumeMoment::SignIn);
        },
        [] { update::UpdateChecks::instance().requestLaunchUpdateCheck(); });
    return scope;
}

void resetProgramState()
{
    account::SignInController::setDefaultHooks({}, {});
    update::UpdateChecks::instance().reset();
    sessions::MotivationRefillState::program() = {};
    db::closeAppDatabases();
}

void runApp(QQuickView &view, const AppConfig &config)
{
    static startup::PreferenceStore preferences(config.preferencesPath);
    const auto &package = startup::PackageInfo::current(config.infoPlistPath);

    // Before any HTTP client exists.
    net::UserAgentOverride::install(net::appUserAgent(package.version));

    startup::QWindowControl window(&view);
    window.setWindowTitle(QStringLiteral("Tarnwick"));
    startup::sizeWindowForPrimaryDisplay(window);

    startup::PostUpdateSetup postUpdate {&preferences, package.buildNumber, std::chrono::milliseconds(1000), {}};
    postUpdate.run(&view);

    loadFonts(config.fontsDir);

    auto *scope = installAppContext(view.engine(), config);
    scope->setWindow(&view);
    scope->navigator()->pushNamed(scope->initialRoute());
    scope->checkDatabase();

    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::transparent);
    new look::RestingCursor(&view);
    view.setSource(mainQmlUrl());

    auto conn = std::make_shared<QMetaObject::Connection>();
    const QString preferencesPath = config.preferencesPath;
    *conn = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [conn, preferencesPath]() {
        QObject::disconnect(*conn);
        setup::browserPromptStateRepositoryProvider(preferencesPath).pruneBrowserPromptStates();
    });
}

} // namespace twk::app
