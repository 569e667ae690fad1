/*
 * Ties store, API and HTTP server together: each request goes from server_ through the lambda to
 * api_, which was built on store_.
 */
#include "app/dev_backend.h"

#include <boost/asio/post.hpp>

#include <cstdlib>

namespace twk::devbackend {

std::string demoPassword() {
  const char* v = std::getenv(twk::common::kEnvDevbackendDemoPassword);
  // A variable set to an empty string counts as unset.
  return v && *v ? v : kDemoPassword;
}

std::optional<DemoAccount> seedDemoAccount(BackendStore& store) {
  if (store.userCount() > 0) return std::nullopt;
  const auto password = demoPassword();
  if (!store.addUser(kDemoEmail, kDemoNickname, password)) return std::nullopt;
  return DemoAccount{kDemoEmail, password};
}

DevBackend::DevBackend(DevBackendOptions options)
    : store_(options.dbPath),
      seededDemo_(seedDemoAccount(store_)),
      api_(store_, std::move(options.clock), options.requestLog,
           options.dbPath.parent_path() / "reset-codes"),
      server_(ioc_, options.port, [this](const Request& req) { return api_.handle(req); }) {}

void DevBackend::run() {
  server_.start();
  ioc_.run();
}

void DevBackend::stop() {
  // Posting runs the shutdown on the thread inside run(), between handlers rather than in the
  // middle of one.
  boost::asio::post(ioc_, [this] {
    server_.stop();
    ioc_.stop();
  });
}

}  // namespace twk::devbackend
