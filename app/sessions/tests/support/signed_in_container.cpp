#include "support/signed_in_container.h"

#include "database/app_database.h"
#include "support/test_support.h"

namespace twk::test {

SignedInContainer::SignedInContainer(FakeHttpServer &server, QByteArray token, QUrl daemonUrl)
    : server_(server)
    , handler_(std::make_shared<FakeHttpServer::Handler>())
{
    server_.setHandler([handler = handler_, token](const FakeHttpServer::Request &r) {
        if (r.path == "/auth/login")
            return FakeHttpServer::json(200, R"({"message":"ok"})", {{"twktoken", token}});
        if (*handler)
            return (*handler)(r);
        return FakeHttpServer::json(404, R"({"message":"not here"})");
    });
    AppConfig config;
    config.apiBaseUrl = server.baseUrl();
    config.sessionBaseUrl = server.baseUrl();
    config.daemonUrl = daemonUrl;
    config.appDataDir = dir_.path();
    config.preferencesPath = dir_.filePath(QStringLiteral("preferences.ini"));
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
    QList<FakeHttpServer::Request> others;
    for (const auto &r : server_.requests())
        if (r.path != "/auth/login")
            others.append(r);
    return others;
}

} // namespace twk::test
