#pragma once

#include "channels/method_channel.h"
#include "root/provider_container.h"
#include "root/root_provider_scope.h"
#include "support/fake_http_server.h"

#include <QTemporaryDir>

#include <memory>

namespace twk::test {

// Answers `server`'s /auth/login with `token` and hands every other request
// to `handler` (404 while it is empty).
void answerSignIn(FakeHttpServer &server, std::shared_ptr<FakeHttpServer::Handler> handler, QByteArray token);
// The program's settings with `server` as backend and session service and
// its files in `dir`.
AppConfig configOn(const FakeHttpServer &server, const QUrl &daemonUrl, const QTemporaryDir &dir);

// A provider container whose backend and session service are `server`, signed
// in with `token` through the server's /auth/login (answered here; every other
// request goes to the test's own handler).
class SignedInContainer {
public:
    explicit SignedInContainer(FakeHttpServer &server, QByteArray token = "session-token", QUrl daemonUrl = {});
    ~SignedInContainer();

    root::ProviderContainer &operator*() { return *container_; }
    root::ProviderContainer *operator->() { return container_.get(); }
    // Requests other than the sign-in.
    QList<FakeHttpServer::Request> requests() const;
    void setHandler(FakeHttpServer::Handler handler) { *handler_ = std::move(handler); }
    bool signedIn() const;
    int homeOpened = 0;

private:
    FakeHttpServer &server_;
    QTemporaryDir dir_;
    std::shared_ptr<FakeHttpServer::Handler> handler_;
    std::unique_ptr<root::ProviderContainer> container_;
};

// The same, as the root scope a screen's controller reads (`setScope`): the
// navigator on `route` (none when empty), `messenger` as the host when given.
class SignedInScope {
public:
    explicit SignedInScope(FakeHttpServer &server, QUrl daemonUrl = {}, const QString &route = QStringLiteral("/main"),
        channels::ChannelMessenger *messenger = nullptr);
    ~SignedInScope();

    root::RootProviderScope &operator*() { return *scope_; }
    root::RootProviderScope *operator->() { return scope_.get(); }
    root::RootProviderScope *get() { return scope_.get(); }
    root::ProviderContainer *container() const { return scope_->container(); }
    root::AppNavigator *navigator() const { return scope_->navigator(); }
    const AppConfig &config() const { return scope_->config(); }
    bool signedIn() const { return scope_->container()->auth()->isAuthenticated(); }
    QList<FakeHttpServer::Request> requests() const;
    void setHandler(FakeHttpServer::Handler handler) { *handler_ = std::move(handler); }

private:
    FakeHttpServer &server_;
    QTemporaryDir dir_;
    std::shared_ptr<FakeHttpServer::Handler> handler_;
    std::unique_ptr<root::RootProviderScope> scope_;
};

} // namespace twk::test
