#include "support/signed_in_container.h"

#include "database/app_database.h"
#include "support/test_support.h"

namespace twk::test {

void answerSignIn(FakeHttpServer &server, std::shared_ptr<FakeHttpServer::Handler> handler, QByteArray token)
{
    server.setHandler([handler = std::move(handler), token](const FakeHttpServer::Request &r) {
        if (r.path == "/auth/login")
            return FakeHttpServer::json(200, R"({"message":"ok"})", {{"twktoken", token}});
        if (*handler)
            return (*handler)(r);
        return FakeHttpServer::json(404, R"({"message":"not here"})");
    });
}

AppConfig configOn(const FakeHttpServer &server, const QUrl &daemonUrl, const QTemporaryDir &dir)
{
    AppConfig config;
    config.apiBaseUrl = server.baseUrl();
    config.sessionBaseUrl = server.baseUrl();
    config.daemonUrl = daemonUrl;
    config.appDataDir = dir.path();
    config.preferencesPath = dir.filePath(QStringLiteral("preferences.ini"));
    return config;
}

namespace {

QList<FakeHttpServer::Request> withoutSignIn(const QList<FakeHttpServer::Request> &all)
{
    QList<FakeHttpServer::Request> others;
    for (const auto &r : all)
        if (r.path != "/auth/login")
            others.append(r);
    return others;
}

} // namespace

SignedInContainer::SignedInContainer(FakeHttpServer &server, QByteArray token, QUrl daemonUrl)
    : server_(server)
    , handler_(std::make_shared<FakeHttpServer::Handler>())
{
    answerSignIn(server_, handler_, token);
    const AppConfig config = configOn(server_, daemonUrl, dir_);
    const QString path = config.databasePath();
    container_ = std::make_unique<root::ProviderContainer>(config,
        root::ProviderContainer::Overrides {[this]() { ++homeOpened; }, {}},
        [path](QObject *ctx, auto done) { db::openAppDatabase(path, ctx, std::move(done)); });
    container_->auth()->signIn(QStringLiteral("me@example.com"), QStringLiteral("secret"));
    waitUntil([this] { return signedIn(); });
}

SignedInContainer::~SignedInContainer()
{
    container_.reset();
    db::closeAppDatabases();
}

bool SignedInContainer::signedIn() const
{
    return container_->auth()->isAuthenticated();
}

QList<FakeHttpServer::Request> SignedInContainer::requests() const
{
    return withoutSignIn(server_.requests());
}

SignedInScope::SignedInScope(
    FakeHttpServer &server, QUrl daemonUrl, const QString &route, channels::ChannelMessenger *messenger)
    : server_(server)
    , handler_(std::make_shared<FakeHttpServer::Handler>())
{
    answerSignIn(server_, handler_, "session-token");
    scope_ = std::make_unique<root::RootProviderScope>(configOn(server_, daemonUrl, dir_));
    if (messenger)
        scope_->setMessenger(messenger);
    if (!route.isEmpty())
        scope_->navigator()->pushNamed(route);
    scope_->container()->auth()->signIn(QStringLiteral("me@example.com"), QStringLiteral("secret"));
    waitUntil([this] { return signedIn(); });
}

SignedInScope::~SignedInScope()
{
    scope_.reset();
    db::closeAppDatabases();
}

QList<FakeHttpServer::Request> SignedInScope::requests() const
{
    return withoutSignIn(server_.requests());
}

} // namespace twk::test
