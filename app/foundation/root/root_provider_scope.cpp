#include "root/root_provider_scope.h"

#include "channels/method_channel.h"
#include "database/app_database.h"
#include "root/route_table.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace twk::root {

namespace {
const char *const kScopeProperty = "_twkRootProviderScope";
} // namespace

QUrl RootProviderScope::screenUrl(const QString &route) const
{
    return RouteTable::screen(route);
}

QString RootProviderScope::routeTitle(const QString &route) const
{
    return RouteTable::title(route);
}

bool RootProviderScope::routeIsModal(const QString &route) const
{
    return RouteTable::isModal(route);
}

QString RootProviderScope::homeRoute()
{
    return RouteTable::withRole(RouteRole::Home);
}

RootProviderScope::RootProviderScope(const AppConfig &config, QObject *parent)
    : QObject(parent)
    , config_(config)
    , navigator_(new AppNavigator(this))
{
    container_ = makeContainer();
}

RootProviderScope::~RootProviderScope() = default;

ProviderContainer *RootProviderScope::makeContainer()
{
    const QString dbPath = config_.databasePath();
    auto openDatabase = [dbPath](QObject *context, Completion<std::shared_ptr<db::AppDatabase>> done) {
        db::openAppDatabase(dbPath, context, std::move(done));
    };
    auto *container =
        new ProviderContainer(config_, {[this]() { openMainScreen(); }, [this]() { restart(); }}, openDatabase, this);
    if (!messenger_)
        if (auto *engine = qobject_cast<QQmlEngine *>(parent()))
            messenger_ = channels::ChannelMessenger::of(engine);
    container->setMessenger(messenger_);
    return container;
}

RootProviderScope *RootProviderScope::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    if (qmlEngine) {
        if (auto *scope = qvariant_cast<RootProviderScope *>(qmlEngine->property(kScopeProperty))) {
            QJSEngine::setObjectOwnership(scope, QJSEngine::CppOwnership);
            return scope;
        }
    }
    // An engine without App's entry (tools, tests) gets a scope of its own.
    auto *scope = new RootProviderScope(AppConfig::fromEnvironment(), qmlEngine);
    QJSEngine::setObjectOwnership(scope, QJSEngine::CppOwnership);
    return scope;
}

RootProviderScope *RootProviderScope::of(QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    static const int typeId = qmlTypeId("Tarnwick.Foundation", 1, 0, "RootScope");
    return engine->singletonInstance<RootProviderScope *>(typeId);
}

void RootProviderScope::attach(QQmlEngine *engine, RootProviderScope *scope)
{
    engine->setProperty(kScopeProperty, QVariant::fromValue(scope));
}

void RootProviderScope::setMessenger(channels::ChannelMessenger *messenger)
{
    messenger_ = messenger;
    if (container_)
        container_->setMessenger(messenger);
}

void RootProviderScope::checkDatabase()
{
    database_ = AsyncValue<Done>::loading();
    emit databaseChanged();
    db::openAppDatabase(config_.databasePath(), this, [this](Result<std::shared_ptr<db::AppDatabase>> r) {
        database_ = r.ok() ? AsyncValue<Done>::data(Done {}) : AsyncValue<Done>::failed(r.error());
        emit databaseChanged();
    });
}

void RootProviderScope::restart()
{
    ProviderContainer *old = container_;
    container_ = makeContainer();
    emit containerChanged();
    if (!old)
        return;
    QPointer<ProviderContainer> guard(old);
    auto dispose = [guard]() {
        if (guard)
            guard->deleteLater();
    };
    if (window_ && window_->isVisible()) {
        window_->update();
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = connect(window_, &QQuickWindow::frameSwapped, this, [conn, dispose]() {
            disconnect(*conn);
            dispose();
        });
    } else {
        QTimer::singleShot(0, this, dispose);
    }
}

void RootProviderScope::signOut()
{
    QPointer<AppNavigator> navigator(navigator_);
    container_->auth()->logout([navigator]() {
        if (navigator)
            navigator->pushNamedAndRemoveAll(RouteTable::withRole(RouteRole::Start));
    });
}

void RootProviderScope::openMainScreen()
{
    navigator_->pushNamedAndRemoveAll(homeRoute());
}

} // namespace twk::root
