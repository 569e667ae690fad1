#include "support/test_support.h"

#include "twk/common/daemon_contract.h"

#include <nlohmann/json.hpp>

#include "platform/daemon_paths.h"
#include "twk/testing/helper_lifetime.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace twk::daemon::test {

void tieToTest(SpawnOptions& options, int signal) {
  std::vector<std::string> argv{options.executable.string()};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  argv = twk::testing::tiedToTest(std::move(argv), signal);
  options.executable = argv.front();
  options.arguments.assign(argv.begin() + 1, argv.end());
  options.searchPath = false;  // the tether looks the program up itself
}

namespace fs = std::filesystem;

namespace {

bool anyHas(const std::vector<std::string>& lines, std::string_view fragment) {
  for (const auto& e : lines) {
    if (e.find(fragment) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool RecordingLogger::hasError(std::string_view fragment) const {
  return anyHas(errors(), fragment);
}
bool RecordingLogger::hasInfo(std::string_view fragment) const { return anyHas(infos(), fragment); }
bool RecordingLogger::hasNotice(std::string_view fragment) const {
  return anyHas(select("notice"), fragment);
}

std::vector<std::string> RecordingLogger::select(std::string_view level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [l, t] : lines_) {
    if (l == level) out.push_back(t);
  }
  return out;
}

IoRunner::IoRunner() : guard_(net::make_work_guard(ioc_)) {
  // The reactor's descriptors open with the first I/O object; open them now
  // so that tests counting descriptors see them in their baseline.
  { net::steady_timer warmUp(ioc_); }
  for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { ioc_.run(); });
}

IoRunner::~IoRunner() {
  guard_.reset();
  ioc_.stop();
  for (auto& t : threads_) t.join();
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

fs::path stageBundle(const fs::path& dir, const fs::path& daemonBinary) {
  const auto bundle = dir / "Tarnwick.app";
  const auto agent = agentPathFor(bundle);
  fs::create_directories(agent.parent_path());
  fs::copy_file(FAKE_AGENT_PATH, agent, fs::copy_options::overwrite_existing);
  if (!daemonBinary.empty()) {
    const auto macos = bundle / "Contents" / "MacOS";
    fs::create_directories(macos);
    fs::copy_file(daemonBinary, macos / "twk-daemon", fs::copy_options::overwrite_existing);
  }
  return bundle;
}

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  ::unsetenv(name.c_str());
}

int openFdCount() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

int zombieChildren() {
  int zombies = 0;
  const auto self = std::to_string(::getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    const auto name = e.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const auto stat = readFile(e.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (state == "Z" && ppid == self) ++zombies;
  }
  return zombies;
}

UnixClient::UnixClient(const fs::path& path) {
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) close();
}

UnixClient::~UnixClient() { close(); }

void UnixClient::send(const std::string& bytes) {
  if (fd_ >= 0) (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string UnixClient::receive(std::size_t n, std::chrono::milliseconds limit) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (fd_ >= 0 && out.size() < n && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[512];
    const auto r = ::read(fd_, buf, std::min(sizeof(buf), n - out.size()));
    if (r <= 0) break;
    out.append(buf, static_cast<std::size_t>(r));
  }
  return out;
}

bool UnixClient::peerClosed(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (fd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[512];
    if (::read(fd_, buf, sizeof(buf)) <= 0) return true;
  }
  return false;
}

void UnixClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string startCommandText(const std::string& templateId, const std::string& token,
                             std::int64_t durationSeconds, bool resume) {
  nlohmann::json payload = {{common::kStartTemplateKey, templateId},
                            {common::kStartAuthTokenKey, token},
                            {common::kStartDurationKey, durationSeconds}};
  if (resume) payload[common::kStartResumeKey] = true;
  return nlohmann::json{{common::kCommandActionKey, common::kStartAction},
                        {common::kCommandPayloadKey, payload}}
      .dump();
}

}  // namespace twk::daemon::test
