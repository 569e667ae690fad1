#pragma once

#include "twk/testing/polling.h"
#include "twk/testing/temp_dir.h"

#include "launcher/child_process.h"
#include "logging/logger.h"
#include "util/asio.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twk::daemon::test {

// `options` spawn their program tied to the test's life
// (twk/testing/helper_lifetime.h): a killed run leaves it not running.
void tieToTest(SpawnOptions& options, int signal = SIGKILL);

// Keeps every line for the test to look at.
class RecordingLogger final : public LoggerProtocol {
 public:
  void logError(std::string_view message, std::optional<std::string_view> error) override {
    add("error", formatErrorEntry(message, error));
  }
  void logNotice(std::string_view m) override { add("notice", std::string(m)); }
  void logInfo(std::string_view m) override { add("info", std::string(m)); }
  void logWarning(std::string_view m) override { add("warning", std::string(m)); }
  void logDebug(std::string_view m) override { add("debug", std::string(m)); }

  std::vector<std::string> errors() const { return select("error"); }
  std::vector<std::string> infos() const { return select("info"); }
  bool hasError(std::string_view fragment) const;
  bool hasInfo(std::string_view fragment) const;
  bool hasNotice(std::string_view fragment) const;

 private:
  void add(std::string level, std::string text) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(std::move(level), std::move(text));
  }
  std::vector<std::string> select(std::string_view level) const;

  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> lines_;
};

using twk::testing::TempDir;

// An io_context run by two threads, so strand mistakes show up.
class IoRunner {
 public:
  IoRunner();
  ~IoRunner();
  net::io_context& ioc() { return ioc_; }

  template <typename T>
  T run(Awaitable<T> a, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto f = net::co_spawn(ioc_, std::move(a), net::use_future);
    if (f.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "awaitable did not finish in time";
      std::abort();
    }
    return f.get();
  }

 private:
  net::io_context ioc_;
  net::executor_work_guard<net::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

// Polls until `condition` holds or the deadline passes.
using twk::testing::eventually;

std::string readFile(const std::filesystem::path& path);

// A START command as App sends it; `resume` adds the resume mark.
std::string startCommandText(const std::string& templateId, const std::string& token,
                             std::int64_t durationSeconds, bool resume = false);
void writeFile(const std::filesystem::path& path, const std::string& content);

// Lays out <dir>/Tarnwick.app with the fake agent at the agent's place.
std::filesystem::path stageBundle(const std::filesystem::path& dir,
                                  const std::filesystem::path& daemonBinary = {});

// Environment variables for one test, restored afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

int openFdCount();
// Child processes of this process that have ended but were never reaped.
int zombieChildren();

// A blocking Unix-domain client for talking to the IPC server.
class UnixClient {
 public:
  explicit UnixClient(const std::filesystem::path& path);
  ~UnixClient();
  bool connected() const { return fd_ >= 0; }
  void send(const std::string& bytes);
  // Reads until `n` bytes or the time limit.
  std::string receive(std::size_t n,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
  // True once the other side has closed the connection.
  bool peerClosed(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
  void close();

 private:
  int fd_ = -1;
};

}  // namespace twk::daemon::test
