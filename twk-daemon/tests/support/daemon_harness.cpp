#include "support/daemon_harness.h"
#include "support/test_support.h"

#include "platform/daemon_paths.h"
#include "protocol/wire_protocol.h"
#include "twk/common/environment.h"

#include <boost/beast/http.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

namespace twk::daemon::test {

namespace fs = std::filesystem;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using net::ip::tcp;

std::uint16_t freeTcpPort() {
  // Below the range the kernel gives outgoing connections: the agent listens on these ports
  // again after each restart, and on a busy machine some process's connection could take a
  // freed port from that range in between.
  unsigned ephemeralLow = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
  constexpr unsigned kLowest = 10000;
  if (ephemeralLow <= kLowest + 1000) ephemeralLow = 65535;
  std::mt19937 pick{std::random_device{}()};
  std::uniform_int_distribution<unsigned> port(kLowest, ephemeralLow - 1);
  net::io_context ioc;
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto candidate = static_cast<std::uint16_t>(port(pick));
    // A daemon of the machine's own may use its default port.
    if (candidate == common::kDefaultDaemonPort) continue;
    tcp::acceptor a(ioc);
    boost::system::error_code ec;
    a.open(tcp::v4(), ec);
    if (!ec) a.bind({net::ip::address_v4::loopback(), candidate}, ec);
    if (!ec) return candidate;
  }
  tcp::acceptor a(ioc, tcp::endpoint(net::ip::address_v4::loopback(), 0));
  return a.local_endpoint().port();
}

pid_t sessionAgentPid(const DaemonProcess& daemon) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = readFile(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent != daemon.pid() || state == 'Z') continue;
    const auto cmdline = readFile(entry.path() / "cmdline");
    if (cmdline.find("--listen-port") != std::string::npos) return std::stoi(name);
  }
  return -1;
}

DaemonProcess::DaemonProcess(const fs::path& dir, const fs::path& agent)
    : dir_(dir), home_(dir / "home"), port_(0) {
  bundle_ = stageBundle(dir, TWK_DAEMON_BINARY);
  if (!agent.empty()) {
    fs::remove(agentPathFor(bundle_));
    fs::create_symlink(agent, agentPathFor(bundle_));
  }
  fs::create_directories(dir / "shared");
  env_ = currentEnvironment();
  env_["TWK_DAEMON_HOME"] = home_.string();
  // The daemon picks its port and names it: no race with other tests.
  env_["TWK_DAEMON_PORT"] = "0";
  env_["TWK_SHARED_CERT_PATH"] = sharedCopy().string();
  env_["TWK_DAEMON_LOG"] = "stderr";
  env_["FAKE_AGENT_TEST_PID"] = std::to_string(::getpid());
  env_["TWK_TRUST_DIR"] = (dir / "trust").string();
  env_["TWK_TRUST_REFRESH"] = "/bin/true";
  env_["FAKE_AGENT_RECORD"] = record().string();
  // The machine's nftables are nobody's test: a stand-in takes every script.
  env_["TWK_NFT"] = "/bin/true";
}

DaemonProcess::~DaemonProcess() {
  if (process_ && process_->isRunning()) {
    process_->kill(SIGTERM);
    if (!waitForExit(std::chrono::seconds(5))) process_->kill(SIGKILL);
    process_->waitForExit();
  }
  if (reader_.joinable()) reader_.join();
  // Agents the daemon leaves behind on purpose (RESTART ends the daemon
  // without stopping its agent); only processes still running our bundle.
  std::istringstream rec(readFile(record()));
  for (std::string line; std::getline(rec, line);) {
    if (line.rfind("pid=", 0) != 0) continue;
    const pid_t pid = std::atoi(line.c_str() + 4);
    if (pid > 1 && readFile("/proc/" + std::to_string(pid) + "/cmdline").find(bundle_.string()) !=
                       std::string::npos) {
      ::kill(pid, SIGKILL);
    }
  }
}

void DaemonProcess::provideCertificate(const std::string& pem) { writeFile(certFile(), pem); }

fs::path DaemonProcess::certFile() const { return home_ / kCertFolderName / kCertFileName; }

bool DaemonProcess::start(bool waitForPort) {
  SpawnOptions options;
  options.executable = bundle_ / "Contents" / "MacOS" / "twk-daemon";
  if (descriptorLimits_) {
    // The shell sets the limits and becomes the daemon: same process.
    const auto [soft, hard] = *descriptorLimits_;
    options.arguments = {"-c",
                         "ulimit -Sn " + std::to_string(soft) + " && ulimit -Hn " +
                             std::to_string(hard) + " && exec \"$0\"",
                         options.executable.string()};
    options.executable = "/bin/sh";
  }
  options.environment = env_;
  options.stdoutTo = ChildOutput::null();
  options.stderrTo = ChildOutput::pipe();
  tieToTest(options, SIGTERM);  // the daemon stops its agent
  // Started again after an end: the last run's output is read to its end,
  // and only this run's says where it listens.
  if (reader_.joinable()) reader_.join();
  const auto seen = logs().size();
  int out = -1;
  std::error_code ec;
  process_ = ChildProcess::spawn(options, out, stderrFd_, ec);
  if (!process_) return false;
  reader_ = std::thread([this, fd = stderrFd_] {
    char buf[4096];
    for (;;) {
      const auto n = ::read(fd, buf, sizeof(buf));
      if (n <= 0) break;
      std::lock_guard lock(logMutex_);
      logs_.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
  });
  if (!waitForPort) return true;
  static constexpr std::string_view kStarted = "WebSocket server started at ws://localhost:";
  return eventually(
      [&] {
        const auto text = logs();
        const auto at = text.find(kStarted, seen);
        if (at == std::string::npos) return false;
        port_ = static_cast<std::uint16_t>(std::atoi(text.c_str() + at + kStarted.size()));
        return port_ != 0;
      },
      std::chrono::seconds(30));
}

void DaemonProcess::usePort(std::uint16_t port) {
  port_ = port;
  env_["TWK_DAEMON_PORT"] = std::to_string(port);
}

std::optional<int> DaemonProcess::waitForExit(std::chrono::milliseconds limit) {
  std::optional<int> status;
  eventually(
      [&] {
        status = process_->exitStatus();
        return status.has_value();
      },
      limit);
  return status;
}

void DaemonProcess::signal(int sig) { process_->kill(sig); }

pid_t DaemonProcess::pid() const { return process_ ? process_->pid() : -1; }

std::string DaemonProcess::logs() const {
  std::lock_guard lock(logMutex_);
  return logs_;
}

int upgradeStatus(std::uint16_t port, const std::map<std::string, std::string>& headers) {
  namespace http = beast::http;
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  boost::system::error_code ec;
  stream.connect(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
  if (ec) return -1;
  http::request<http::empty_body> req{http::verb::get, "/ws", 11};
  req.set(http::field::host, "localhost");
  req.set(http::field::connection, "Upgrade");
  req.set(http::field::upgrade, "websocket");
  req.set(http::field::sec_websocket_version, "13");
  req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  for (const auto& [k, v] : headers) req.set(k, v);
  http::write(stream, req, ec);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res, ec);
  return ec && ec != http::error::end_of_stream ? -1 : static_cast<int>(res.result_int());
}

bool WsClient::connectThrough(int socketFd, std::uint16_t port) {
  ws_ = std::make_unique<websocket::stream<beast::tcp_stream>>(*ioc_);
  boost::system::error_code ec;
  beast::get_lowest_layer(*ws_).socket().assign(tcp::v4(), socketFd, ec);
  return !ec && handshake(port, {}, "/ws");
}

bool WsClient::connect(std::uint16_t port, const std::map<std::string, std::string>& headers,
                       const std::string& path) {
  ws_ = std::make_unique<websocket::stream<beast::tcp_stream>>(*ioc_);
  return handshake(port, headers, path);
}

bool WsClient::handshake(std::uint16_t port, const std::map<std::string, std::string>& headers,
                         const std::string& path) {
  boost::system::error_code ec;
  beast::get_lowest_layer(*ws_).connect(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
  if (ec) return false;
  ws_->set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
    for (const auto& [k, v] : headers) req.set(k, v);
  }));
  websocket::response_type res;
  ws_->handshake(res, "localhost:" + std::to_string(port), path, ec);
  return !ec;
}

bool WsClient::connectWithin(std::uint16_t port, std::chrono::milliseconds limit) {
  ws_ = std::make_unique<websocket::stream<beast::tcp_stream>>(*ioc_);
  auto& tcp = beast::get_lowest_layer(*ws_);
  tcp.expires_after(limit);
  std::optional<boost::system::error_code> result;
  tcp.async_connect(tcp::endpoint(net::ip::address_v4::loopback(), port),
                    [&](boost::system::error_code ec) {
                      if (ec) {
                        result = ec;
                        return;
                      }
                      ws_->async_handshake("localhost:" + std::to_string(port), "/ws",
                                           [&](boost::system::error_code hec) { result = hec; });
                    });
  ioc_->restart();
  ioc_->run();
  tcp.expires_never();
  return result && !*result;
}

void WsClient::send(const std::string& text, bool binary) {
  boost::system::error_code ec;
  ws_->binary(binary);
  ws_->write(net::buffer(text), ec);
}

std::optional<std::string> WsClient::receive(std::chrono::milliseconds limit) {
  return readFrame(limit, std::nullopt);
}

std::optional<std::string> WsClient::sendAfterQuiet(std::chrono::milliseconds quiet,
                                                    const std::string& text,
                                                    std::chrono::milliseconds limit) {
  return readFrame(quiet + limit, std::make_pair(quiet, text));
}

std::optional<std::string> WsClient::readFrame(
    std::chrono::milliseconds limit,
    const std::optional<std::pair<std::chrono::milliseconds, std::string>>& later) {
  beast::flat_buffer buffer;
  std::optional<boost::system::error_code> result;
  ws_->async_read(buffer, [&](boost::system::error_code ec, std::size_t) { result = ec; });
  net::steady_timer speak(*ioc_, later ? later->first : std::chrono::milliseconds(0));
  if (later) {
    speak.async_wait([&](boost::system::error_code ec) {
      if (ec || result) return;
      ws_->text(true);
      ws_->async_write(net::buffer(later->second), [](boost::system::error_code, std::size_t) {});
    });
  }
  ioc_->restart();
  ioc_->run_for(limit);
  if (!result) {
    // Timed out: this stream cannot be read again.
    beast::get_lowest_layer(*ws_).cancel();
    ioc_->restart();
    ioc_->run_for(std::chrono::seconds(1));
    return std::nullopt;
  }
  if (*result) return std::nullopt;
  return beast::buffers_to_string(buffer.data());
}

std::optional<std::string> WsClient::receiveAction(const std::string& action,
                                                   std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto frame = receive(left);
    if (!frame) return std::nullopt;
    if (auto r = Response::decode(*frame); r && r->action == action) return frame;
  }
}

bool WsClient::endsWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    beast::flat_buffer buffer;
    std::optional<boost::system::error_code> result;
    ws_->async_read(buffer, [&](boost::system::error_code ec, std::size_t) { result = ec; });
    ioc_->restart();
    ioc_->run_for(left);
    if (!result) {
      beast::get_lowest_layer(*ws_).cancel();
      ioc_->restart();
      ioc_->run_for(std::chrono::seconds(1));
      return false;
    }
    if (*result) return true;
  }
}

void WsClient::close() {
  boost::system::error_code ec;
  if (ws_) ws_->close(websocket::close_code::normal, ec);
}

}  // namespace twk::daemon::test
