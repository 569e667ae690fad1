#include "ipc/daemon_ipc.h"

#include "twk/common/agent_contract.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace twk::agent {
namespace {

// Lines from the daemon are tiny; a peer sending more than this without LF is not the daemon.
constexpr std::size_t kMaxIpcLine = 64 * 1024;

}  // namespace

DaemonIpc::~DaemonIpc() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) ::close(fd_);
}

void DaemonIpc::connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty()) throw std::runtime_error("TWK_IPC_SOCK is not set");
  if (path.size() >= sizeof addr.sun_path)
    throw std::runtime_error("IPC socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int err = errno;
    ::close(fd);
    throw std::runtime_error("cannot connect to " + path + ": " + std::strerror(err));
  }
  fd_ = fd;
}

bool DaemonIpc::send(const nlohmann::json& message) {
  if (fd_ < 0) return false;
  std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void DaemonIpc::startReading(StopHandler onStop) {
  reader_ = std::thread([this, onStop = std::move(onStop)] { readLoop(onStop); });
}

void DaemonIpc::readLoop(StopHandler onStop) {
  std::string pending;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      onStop("closed");
      return;
    }
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t lf;
    while ((lf = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      auto msg = nlohmann::json::parse(line, nullptr, false);
      if (msg.is_object() && msg.value(common::kIpcTypeKey, "") == common::kIpcStop) {
        onStop("stop");
        return;
      }
      // Anything else from the daemon has no meaning for us yet and is ignored.
    }
    if (pending.size() > kMaxIpcLine) pending.clear();
  }
}

}  // namespace twk::agent
