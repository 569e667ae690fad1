#include "root/provider_container.h"

#include "net/http_client.h"

namespace twk::root {

ProviderContainer::ProviderContainer(
    const AppConfig &config, Overrides overrides, auth::DatabaseOpener openDatabase, QObject *parent)
    : QObject(parent)
    , config_(config)
    , overrides_(std::move(overrides))
    , network_(net::HttpClientFactory::newManager(this))
    , authService_(new auth::AuthService(config.apiBaseUrl, network_, openDatabase, this))
    , auth_(new auth::AuthNotifier(
          authService_,
          [this]() {
              if (overrides_.restartAppCallback)
                  overrides_.restartAppCallback();
          },
          this))
    , openDatabase_(std::move(openDatabase))
{ }

void ProviderContainer::invalidate(std::type_index key)
{
    auto found = providers_.find(key);
    if (found == providers_.end())
        return;
    QPointer<QObject> old = found->second;
    providers_.erase(found);
    if (old)
        old->deleteLater();
}

} // namespace twk::root
