#pragma once

#include "twk/testing/temp_dir.h"

#include <utility>  // Boost 1.74's Asio headers rely on it without including it

#include <atomic>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "app/dev_backend.h"

namespace twk::devbackend::test_support {

namespace http = boost::beast::http;

// A fresh directory under the system temp folder, removed with its contents.
using twk::testing::TempDir;

struct Reply {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case

  std::optional<std::string> header(const std::string& lowerName) const;
  nlohmann::json json() const;  // throws when the body is not JSON
};

using Headers = std::map<std::string, std::string>;

// One request on its own loopback connection.
Reply sendRequest(std::uint16_t port, http::verb method, const std::string& target,
                  const std::string& body = {}, const Headers& headers = {});

// Writes raw bytes and returns everything the server sends until it closes the connection.
std::string sendRaw(std::uint16_t port, const std::string& bytes);

// A controllable clock shared with the server thread.
class FakeClock {
 public:
  explicit FakeClock(std::int64_t startMs = 1'800'000'000'000) : nowMs_(startMs) {}
  std::int64_t now() const { return nowMs_.load(); }
  void advanceMs(std::int64_t ms) { nowMs_ += ms; }

 private:
  std::atomic<std::int64_t> nowMs_;
};

// The development backend running in-process on port 0 with a database in a temp dir.
class TestBackend {
 public:
  explicit TestBackend(std::shared_ptr<FakeClock> clock = nullptr,
                       std::optional<std::filesystem::path> dbPath = std::nullopt);
  ~TestBackend();

  std::uint16_t port() const { return backend_->port(); }
  const std::filesystem::path& dbPath() const { return dbPath_; }
  const std::optional<DemoAccount>& seededDemo() const { return backend_->seededDemo(); }

  Reply request(http::verb method, const std::string& target, const std::string& body = {},
                const Headers& headers = {}) const;
  Reply withToken(http::verb method, const std::string& target, const std::string& token,
                  const std::string& body = {}) const;

  // Registers through /auth/signup and signs in; returns the session token.
  std::string signUpAndLogIn(const std::string& email, const std::string& password = "secret-pw");
  std::optional<std::string> logIn(const std::string& email, const std::string& password) const;

  // Everything the backend has logged so far (its request lines and reset-code deliveries).
  std::string logText() const;
  // The folder the reset codes are delivered into, beside the store.
  std::filesystem::path resetCodeDir() const { return dbPath_.parent_path() / "reset-codes"; }
  // The code last delivered for an address, read from its file; none without one.
  std::optional<std::string> deliveredResetCode(const std::string& email) const;

 private:
  std::unique_ptr<TempDir> dir_;
  std::filesystem::path dbPath_;
  std::filesystem::path logPath_;
  std::ofstream log_;
  std::unique_ptr<DevBackend> backend_;
  std::thread thread_;
};

// Lower-case UUID text of version 4 with the RFC 4122 variant.
bool isUuidV4(const std::string& text);

// Matches `pattern`, where '9' stands for any digit and every other character for itself.
bool matchesShape(const std::string& text, const std::string& pattern);

nlohmann::json signupBody(const std::string& email, const std::string& password,
                          const std::string& username = {});

}  // namespace twk::devbackend::test_support
