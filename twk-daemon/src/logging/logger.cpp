#include "logging/logger.h"

#include "twk/common/environment.h"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace twk::daemon {
namespace {

constexpr char kSubsystem[] = "com.brackwell.twk-daemon";
constexpr char kCategory[] = "main";

void writeStderr(std::string_view level, std::string_view text) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "twk-daemon %.*s: %.*s\n", static_cast<int>(level.size()), level.data(),
               static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

}  // namespace

std::string formatErrorEntry(std::string_view message, std::optional<std::string_view> error) {
  std::string s(message);
  if (error) {
    s += " - Error: ";
    s += *error;
  }
  return s;
}

ProductionLogger::ProductionLogger() { openlog(kSubsystem, LOG_PID | LOG_NDELAY, LOG_DAEMON); }

ProductionLogger::~ProductionLogger() { closelog(); }

void ProductionLogger::logError(std::string_view message, std::optional<std::string_view> error) {
  const auto entry = formatErrorEntry(message, error);
  // Passed as an argument, never as the format: agent output lands here.
  syslog(LOG_ERR, "%s: %s", kCategory, entry.c_str());
}

void ProductionLogger::logNotice(std::string_view message) {
  const std::string entry(message);
  syslog(LOG_NOTICE, "%s: %s", kCategory, entry.c_str());
}

void StderrLogger::logError(std::string_view message, std::optional<std::string_view> error) {
  writeStderr("error", formatErrorEntry(message, error));
}
void StderrLogger::logNotice(std::string_view message) { writeStderr("notice", message); }
void StderrLogger::logInfo(std::string_view message) { writeStderr("info", message); }
void StderrLogger::logWarning(std::string_view message) { writeStderr("warning", message); }
void StderrLogger::logDebug(std::string_view message) { writeStderr("debug", message); }

std::shared_ptr<LoggerProtocol> makeDaemonLogger() {
  const char* mode = std::getenv(common::kEnvDaemonLog);
  if (mode && std::string_view(mode) == "stderr") return std::make_shared<StderrLogger>();
  return std::make_shared<ProductionLogger>();
}

}  // namespace twk::daemon
