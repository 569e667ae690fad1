#include "root/provider_container.h"

#include "net/http_client.h"

namespace twk::root {

ProviderContainer::ProviderContainer(
    const AppConfig &config, Overrides overrides, auth::DatabaseOpener openDatabase, QObject *parent)
    : QObject(parent)
    , overrides_(std::move(overrides))
    , network_(net::HttpClientFactory::newManager(this))
    , authService_(new auth::AuthService(config.apiBaseUrl, network_, std::move(openDatabase), this))
    , auth_(new auth::AuthNotifier(
          authService_,
          [this]() {
              if (overrides_.restartAppCallback)
                  overrides_.restartAppCallback();
          },
          this))
{ }

} // namespace twk::root
