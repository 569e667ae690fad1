#pragma once

#include <utility>  // Boost 1.74's Asio headers rely on it without including it

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "api/backend_api.h"
#include "http/http_server.h"
#include "store/backend_store.h"
#include "twk/common/environment.h"

namespace twk::devbackend {

inline constexpr std::uint16_t kDefaultPort = 8787;
inline constexpr const char* kDemoEmail = "demo@tarnwick.test";
// The seeded demo account's password when TWK_DEVBACKEND_DEMO_PASSWORD is
// not set; a local development fixture, printed at first start.
inline constexpr const char* kDemoPassword = twk::common::kDefaultDevbackendDemoPassword;
std::string demoPassword();
inline constexpr const char* kDemoNickname = "Demo";

struct DemoAccount {
  std::string email;
  std::string password;
};

// Adds the demo account when the store has no user yet.
std::optional<DemoAccount> seedDemoAccount(BackendStore& store);

struct DevBackendOptions {
  std::filesystem::path dbPath;
  std::uint16_t port = kDefaultPort;
  Clock clock = systemClockMs;
  std::ostream* requestLog = nullptr;
};

// Store, API and server on one io_context, which run() drives on the calling thread; everything
// the store touches therefore stays on that one thread.
class DevBackend {
 public:
  explicit DevBackend(DevBackendOptions options);

  std::uint16_t port() const { return server_.port(); }
  const std::optional<DemoAccount>& seededDemo() const { return seededDemo_; }
  boost::asio::io_context& context() { return ioc_; }

  void run();
  // Safe from any thread.
  void stop();

 private:
  boost::asio::io_context ioc_{1};
  BackendStore store_;
  std::optional<DemoAccount> seededDemo_;
  BackendApi api_;
  HttpServer server_;
};

}  // namespace twk::devbackend
