#include "app/dev_backend.h"

#include <boost/asio/post.hpp>

namespace devbackend {

std::optional<DemoAccount> seedDemoAccount(BackendStore& store) {
  if (store.userCount() > 0) return std::nullopt;
  if (!store.addUser(kDemoEmail, kDemoNickname, kDemoPassword)) return std::nullopt;
  return DemoAccount{kDemoEmail, kDemoPassword};
}

DevBackend::DevBackend(DevBackendOptions options)
    : store_(options.dbPath),
      seededDemo_(seedDemoAccount(store_)),
      api_(store_, std::move(options.clock), options.requestLog),
      server_(ioc_, options.port, [this](const Request& req) { return api_.handle(req); }) {}

void DevBackend::run() {
  server_.start();
  ioc_.run();
}

void DevBackend::stop() {
  boost::asio::post(ioc_, [this] {
    server_.stop();
    ioc_.stop();
  });
}

}  // namespace devbackend
