// The real daemon and the real nft in a network namespace of the test's own:
// what the session's user reaches while a session runs, and after each way a
// daemon can end. Every address here lives on that namespace's loopback.
#include "launcher/agent_launcher.h"
#include "protocol/wire_protocol.h"
#include "support/daemon_harness.h"
#include "support/private_network.h"
#include "twk/common/capture_contract.h"
#include "twk/testing/test_pki.h"

#include <gtest/gtest.h>

#include <linux/netfilter_ipv4.h>
#include <linux/netfilter_ipv6/ip6_tables.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using net::ip::tcp;
using test::kNobody;

const char kStart[] =
    R"({"action":"START","payload":{"focusSessionTemplate":"0f8fad5b-d9cb-469f-a165-70867728950e","authToken":"tok","durationSeconds":1500}})";

// Answers every connection on its endpoints with one HTTP response naming
// itself; `originalDestination` adds where the connection was meant to go,
// as the agent's transparent listener finds it.
class Responder {
 public:
  Responder(std::string name, const std::vector<tcp::endpoint>& at,
            bool originalDestination = false)
      : name_(std::move(name)), originalDestination_(originalDestination) {
    for (const auto& endpoint : at) {
      tcp::acceptor acceptor(ioc_, endpoint.protocol());
      if (endpoint.address().is_v6()) acceptor.set_option(net::ip::v6_only(true));
      acceptor.set_option(net::socket_base::reuse_address(true));
      acceptor.bind(endpoint);
      acceptor.listen();
      acceptors_.push_back(std::move(acceptor));
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~Responder() {
    stop_ = true;
    thread_.join();
  }
  std::uint16_t port(std::size_t i = 0) const { return acceptors_[i].local_endpoint().port(); }

 private:
  void serve() {
    while (!stop_) {
      std::vector<pollfd> fds;
      for (auto& a : acceptors_) fds.push_back({a.native_handle(), POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents & POLLIN) answer(acceptors_[i].accept());
      }
    }
  }
  void answer(tcp::socket peer) {
    std::string body = name_;
    if (originalDestination_) body += " for " + originalDestination(peer.native_handle());
    char request[4096];
    boost::system::error_code ec;
    peer.read_some(net::buffer(request), ec);
    net::write(peer,
               net::buffer("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body),
               ec);
  }
  static std::string originalDestination(int fd) {
    sockaddr_storage to{};
    socklen_t length = sizeof(to);
    if (::getsockopt(fd, SOL_IP, SO_ORIGINAL_DST, &to, &length) == 0) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
      return net::ip::address_v4(ntohl(v4->sin_addr.s_addr)).to_string() + ":" +
             std::to_string(ntohs(v4->sin_port));
    }
    length = sizeof(to);
    if (::getsockopt(fd, SOL_IPV6, IP6T_SO_ORIGINAL_DST, &to, &length) == 0) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
      net::ip::address_v6::bytes_type bytes;
      std::memcpy(bytes.data(), &v6->sin6_addr, bytes.size());
      return "[" + net::ip::address_v6(bytes).to_string() +
             "]:" + std::to_string(ntohs(v6->sin6_port));
    }
    return "?";
  }

  std::string name_;
  bool originalDestination_;
  net::io_context ioc_;
  std::vector<tcp::acceptor> acceptors_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// Counts the datagrams each of its ports received.
class DatagramSink {
 public:
  DatagramSink(const char* address, const std::vector<std::uint16_t>& ports) {
    for (auto port : ports) {
      net::ip::udp::socket socket(ioc_, {net::ip::make_address(address), port});
      socket.non_blocking(true);
      sockets_.emplace(port, std::move(socket));
    }
  }
  int received(std::uint16_t port) {
    auto& socket = sockets_.at(port);
    char buf[64];
    for (;;) {
      boost::system::error_code ec;
      socket.receive(net::buffer(buf), 0, ec);
      if (ec) return counts_[port];
      ++counts_[port];
    }
  }

 private:
  net::io_context ioc_;
  std::map<std::uint16_t, net::ip::udp::socket> sockets_;
  std::map<std::uint16_t, int> counts_;
};

class TransparentRedirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = test::PrivateNetwork::unavailable(); !why.empty()) GTEST_SKIP() << why;
    network_ = std::make_unique<test::PrivateNetwork>(
        std::vector<std::string>{"192.0.2.10/32", "2001:db8::10/128"});
    ASSERT_TRUE(network_->ready());
    const auto at = [](const char* address, std::uint16_t port) {
      return tcp::endpoint(net::ip::make_address(address), port);
    };
    origin_ = std::make_unique<Responder>(
        "origin", std::vector{at("192.0.2.10", 80), at("192.0.2.10", 443), at("192.0.2.10", 8000),
                              at("2001:db8::10", 80), at("127.0.0.1", 80)});
    agent_ = std::make_unique<Responder>("agent", std::vector{at("127.0.0.1", 0)}, true);
    agentV6_ = std::make_unique<Responder>("agent", std::vector{at("::1", agent_->port())}, true);
    udp_ = std::make_unique<DatagramSink>("192.0.2.10", std::vector<std::uint16_t>{443, 4443});
  }
  void TearDown() override {
    daemons_.clear();  // before the namespace goes
    dirs_.clear();
  }

  test::DaemonProcess& newDaemon() {
    dirs_.push_back(std::make_unique<test::TempDir>());
    auto daemon = std::make_unique<test::DaemonProcess>(dirs_.back()->path());
    daemon->provideCertificate(twk::testing::TestCa("Tarnwick").certPem());
    daemon->setEnv("TWK_NFT", test::findProgram("nft"));
    daemon->setEnv(common::kEnvAgentTransparentPort, std::to_string(agent_->port()));
    daemons_.push_back(std::move(daemon));
    return *daemons_.back();
  }
  std::optional<common::CaptureMechanism> capture(const test::DaemonProcess& daemon) {
    return common::readCaptureState(daemon.home() / common::kCaptureStateName);
  }
  // A START from a client whose socket belongs to `user`.
  bool startSessionAs(test::DaemonProcess& daemon, uid_t user) {
    test::WsClient client;
    const int fd = test::tcpSocketOwnedBy(user, AF_INET);
    if (fd < 0 || !client.connectThrough(fd, daemon.port())) return false;
    client.send(kStart);
    const auto reply = client.receiveAction("START");
    return reply && reply->find("\"Success\":true") != std::string::npos;
  }
  void stopSession(test::DaemonProcess& daemon) {
    test::WsClient client;
    ASSERT_TRUE(client.connect(daemon.port()));
    client.send(R"({"action":"STOP","payload":{}})");
  }
  bool tableExists() {
    return test::runProgram(
               {test::findProgram("nft"), "list", "table", "inet", common::kRedirectTableName})
               .status == 0;
  }
  std::string fetch(const std::string& url, bool asNobody = true) {
    std::vector<std::string> curl = {
        test::findProgram("curl"), "-q", "-s", "-m", "5", "--noproxy", "*", url};
    return test::runProgram(asNobody ? test::asNobody(curl) : curl).out;
  }
  // Exit status of one datagram sent.
  int sendDatagram(std::uint16_t port, bool asNobody = true) {
    std::vector<std::string> bash = {test::findProgram("bash"), "-c",
                                     "printf x >/dev/udp/192.0.2.10/" + std::to_string(port)};
    return test::runProgram(asNobody ? test::asNobody(bash) : bash).status;
  }
  std::string agentFor(const std::string& destination) { return "agent for " + destination; }

  std::unique_ptr<test::PrivateNetwork> network_;
  std::unique_ptr<Responder> origin_, agent_, agentV6_;
  std::unique_ptr<DatagramSink> udp_;
  std::vector<std::unique_ptr<test::TempDir>> dirs_;
  std::vector<std::unique_ptr<test::DaemonProcess>> daemons_;
};

TEST_F(TransparentRedirectTest, TheSessionUsersWebGoesToTheAgentUntilStop) {
  auto& daemon = newDaemon();
  ASSERT_TRUE(daemon.start());
  EXPECT_TRUE(
      test::eventually([&] { return capture(daemon) == common::CaptureMechanism::Redirector; }));
  EXPECT_TRUE(daemon.logged("Capture: redirector")) << daemon.logs();
  EXPECT_FALSE(tableExists()) << "the start-up probe is gone again";

  ASSERT_TRUE(startSessionAs(daemon, kNobody)) << daemon.logs();
  EXPECT_TRUE(tableExists());
  const struct {
    const char* url;
    bool asNobody;
    std::string answer;
  } fetches[] = {
      {"http://192.0.2.10/", true, agentFor("192.0.2.10:80")},
      {"http://[2001:db8::10]/", true, agentFor("[2001:db8::10]:80")},
      {"http://192.0.2.10:443/", true, agentFor("192.0.2.10:443")},
      {"http://192.0.2.10:8000/", true, "origin"},  // only the web's ports
      {"http://127.0.0.1/", true, "origin"},        // loopback passes
      {"http://192.0.2.10/", false, "origin"},      // root is not the session's user
  };
  for (const auto& f : fetches) {
    EXPECT_EQ(fetch(f.url, f.asNobody), f.answer)
        << f.url << (f.asNobody ? " as nobody" : " as root");
  }
  // QUIC is refused, so browsers fall back to TCP; other UDP and root's pass.
  EXPECT_NE(sendDatagram(443), 0);
  EXPECT_EQ(sendDatagram(4443), 0);
  EXPECT_EQ(sendDatagram(443, false), 0);
  EXPECT_TRUE(
      test::eventually([&] { return udp_->received(443) == 1 && udp_->received(4443) == 1; }));

  stopSession(daemon);
  ASSERT_TRUE(test::eventually([&] { return !tableExists(); })) << daemon.logs();
  EXPECT_EQ(fetch("http://192.0.2.10/"), "origin");
  EXPECT_EQ(sendDatagram(443), 0);

  ASSERT_TRUE(startSessionAs(daemon, kNobody));
  EXPECT_EQ(fetch("http://192.0.2.10/"), agentFor("192.0.2.10:80"));
  daemon.signal(SIGTERM);
  ASSERT_TRUE(daemon.waitForExit(10s));
  EXPECT_FALSE(tableExists()) << "SIGTERM gives the web back";
  EXPECT_FALSE(fs::exists(daemon.home() / common::kCaptureStateName));
  EXPECT_EQ(fetch("http://192.0.2.10/"), "origin");
}

TEST_F(TransparentRedirectTest, RootAsTheSessionsUserKeepsTheAgentsOwnWayOut) {
  auto& daemon = newDaemon();
  ASSERT_TRUE(daemon.start());
  ASSERT_TRUE(startSessionAs(daemon, 0)) << daemon.logs();
  EXPECT_EQ(fetch("http://192.0.2.10/", false), agentFor("192.0.2.10:80"));
  EXPECT_EQ(fetch("http://192.0.2.10/"), "origin") << "nobody is not the session's user now";

  // The agent's upstream sockets carry the mark and go where they were meant to.
  net::io_context ioc;
  tcp::socket upstream(ioc, tcp::v4());
  const std::uint32_t mark = common::kAgentUpstreamMark;
  ASSERT_EQ(::setsockopt(upstream.native_handle(), SOL_SOCKET, SO_MARK, &mark, sizeof(mark)), 0);
  upstream.connect({net::ip::make_address("192.0.2.10"), 80});
  net::write(upstream, net::buffer(std::string("GET / HTTP/1.0\r\n\r\n")));
  std::string response;
  boost::system::error_code ec;
  net::read(upstream, net::dynamic_buffer(response), ec);
  EXPECT_TRUE(response.ends_with("\r\n\r\norigin")) << response;
}

TEST_F(TransparentRedirectTest, AKilledDaemonStopsRedirectingByItselfAndTheNextOneClearsUp) {
  auto& daemon = newDaemon();
  constexpr auto aliveFor = 3s;
  daemon.setEnv("TWK_REDIRECT_TIMEOUT_SECONDS", std::to_string(aliveFor.count()));
  daemon.setEnv("TWK_REDIRECT_REFRESH_SECONDS", "1");
  ASSERT_TRUE(daemon.start());
  ASSERT_TRUE(startSessionAs(daemon, kNobody)) << daemon.logs();
  // Renewed while the daemon lives, past the element's own timeout.
  std::this_thread::sleep_for(aliveFor + 1s);
  EXPECT_EQ(fetch("http://192.0.2.10/"), agentFor("192.0.2.10:80"));

  daemon.signal(SIGKILL);
  ASSERT_TRUE(daemon.waitForExit(10s));
  EXPECT_TRUE(test::eventually([&] { return fetch("http://192.0.2.10/") == "origin"; }, 15s))
      << "the redirect lapsed without its daemon";
  EXPECT_TRUE(tableExists()) << "nobody removed the table itself";

  auto& next = newDaemon();
  ASSERT_TRUE(next.start());
  EXPECT_TRUE(
      test::eventually([&] { return capture(next) == common::CaptureMechanism::Redirector; }));
  EXPECT_FALSE(tableExists()) << "the new daemon removed the stale table";
}

TEST_F(TransparentRedirectTest, AStartWhoseRedirectCannotBeInstalledFails) {
  auto& daemon = newDaemon();
  // nft that takes the start-up's scripts but no session's table.
  const auto fakeNft = dirs_.back()->path() / "nft";
  test::writeFile(fakeNft,
                  "#!/bin/sh\nif grep -q elements; then echo 'Error: no' >&2; exit 1; fi\n");
  fs::permissions(fakeNft, fs::perms(0755));
  daemon.setEnv("TWK_NFT", fakeNft.string());
  ASSERT_TRUE(daemon.start());
  EXPECT_TRUE(
      test::eventually([&] { return capture(daemon) == common::CaptureMechanism::Redirector; }));
  test::WsClient client;
  ASSERT_TRUE(client.connect(daemon.port()));
  client.send(kStart);
  const auto reply = client.receiveAction("START");
  ASSERT_TRUE(reply);
  const auto response = Response::decode(*reply);
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->success);
  EXPECT_EQ(response->message, AgentLauncher::kRedirectFailure);
  EXPECT_TRUE(daemon.logged("Error: no")) << daemon.logs();
}

}  // namespace
}  // namespace twk::daemon
