#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace twk::daemon {

// Every daemon component logs through this. Calls come from any thread.
class LoggerProtocol {
 public:
  virtual ~LoggerProtocol() = default;

  // `error` is the failing operation's description; it is written after the
  // message as " - Error: " + description.
  virtual void logError(std::string_view message,
                        std::optional<std::string_view> error = std::nullopt) = 0;
  // A normal event worth keeping in the system log (a session's end, a recovered agent), so
  // that it is not filed as an error.
  virtual void logNotice(std::string_view message) { logInfo(message); }
  virtual void logInfo(std::string_view message) = 0;
  virtual void logWarning(std::string_view message) = 0;
  virtual void logDebug(std::string_view message) = 0;
};

// Writes errors and notices only, to the system log; informational texts cost nothing.
class ProductionLogger final : public LoggerProtocol {
 public:
  ProductionLogger();
  ~ProductionLogger() override;

  void logError(std::string_view message, std::optional<std::string_view> error) override;
  void logNotice(std::string_view message) override;
  void logInfo(std::string_view) override {}
  void logWarning(std::string_view) override {}
  void logDebug(std::string_view) override {}
};

// For running the daemon in a terminal: every line, errors and information,
// goes to standard error.
class StderrLogger final : public LoggerProtocol {
 public:
  void logError(std::string_view message, std::optional<std::string_view> error) override;
  void logNotice(std::string_view message) override;
  void logInfo(std::string_view message) override;
  void logWarning(std::string_view message) override;
  void logDebug(std::string_view message) override;
};

std::string formatErrorEntry(std::string_view message, std::optional<std::string_view> error);

// TWK_DAEMON_LOG=stderr selects the terminal logger; otherwise the system log.
std::shared_ptr<LoggerProtocol> makeDaemonLogger();

}  // namespace twk::daemon
