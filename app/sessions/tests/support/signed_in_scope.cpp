#include "support/signed_in_scope.h"

#include "database/app_database.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

namespace twk::test {

SignedInRootScope::SignedInRootScope(
    FakeHttpServer &server, QUrl daemonUrl, channels::ChannelMessenger *messenger, QByteArray token)
    : handler_(std::make_shared<FakeHttpServer::Handler>())
{
    answerSignIn(server, handler_, token);
    scope_ = std::make_unique<root::RootProviderScope>(configOn(server, daemonUrl, dir_));
    if (messenger)
        scope_->setMessenger(messenger);
    container()->auth()->signIn(QStringLiteral("me@example.com"), QStringLiteral("pw"));
    waitUntil([this] { return signedIn(); });
}

SignedInRootScope::~SignedInRootScope()
{
    scope_.reset();
    db::closeAppDatabases();
}

bool SignedInRootScope::signedIn() const
{
    return container()->auth()->isAuthenticated();
}

} // namespace twk::test
