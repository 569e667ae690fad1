#pragma once

#include "channels/method_channel.h"
#include "root/root_provider_scope.h"
#include "support/fake_http_server.h"

#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace twk::test {

// The program's root scope (navigator and provider container) on `server` as
// backend and session service and `daemonUrl` as the daemon, with `messenger`
// as the host when given, signed in with `token` through the server's
// /auth/login (answered here; every other request goes to the test's handler).
class SignedInRootScope {
public:
    SignedInRootScope(FakeHttpServer &server, QUrl daemonUrl, channels::ChannelMessenger *messenger = nullptr,
        QByteArray token = "session-token");
    ~SignedInRootScope();

    root::RootProviderScope *operator->() { return scope_.get(); }
    root::RootProviderScope *get() { return scope_.get(); }
    root::ProviderContainer *container() const { return scope_->container(); }
    root::AppNavigator *navigator() const { return scope_->navigator(); }
    void setHandler(FakeHttpServer::Handler handler) { *handler_ = std::move(handler); }
    bool signedIn() const;

private:
    QTemporaryDir dir_;
    std::shared_ptr<FakeHttpServer::Handler> handler_;
    std::unique_ptr<root::RootProviderScope> scope_;
};

} // namespace twk::test
