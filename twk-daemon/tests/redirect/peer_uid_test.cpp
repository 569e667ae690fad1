#include "redirect/peer_uid.h"

#include "support/private_network.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <bit>
#include <future>

namespace twk::daemon {
namespace {

using net::ip::tcp;

tcp::endpoint at(const char* address, std::uint16_t port) {
  return {net::ip::make_address(address), port};
}

// As the kernel prints them on a little-endian machine: 127.0.0.1:21337 is
// 0100007F:5359, ::1 is 00000000000000000000000001000000.
const std::string kHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n";
std::string row(const char* from, const char* to, const char* state, const char* uid) {
  return std::string("   0: ") + from + " " + to + " " + state +
         " 00000000:00000000 00:00000000 00000000  " + uid + "        0 4711 1 0 20 4 30 10 -1\n";
}

TEST(PeerUidInTable, FindsTheClientsEndNotOurs) {
  if constexpr (std::endian::native != std::endian::little)
    GTEST_SKIP() << "fixture is little-endian";
  const auto daemon4 = at("127.0.0.1", 21337), client4 = at("127.0.0.1", 54321);
  const auto daemon6 = at("::1", 21337), client6 = at("::1", 54321);
  const std::string ours4 = row("0100007F:5359", "0100007F:D431", "01", "0");
  const std::string listener = row("0100007F:5359", "00000000:0000", "0A", "0");
  const struct {
    const char* what;
    std::string table;
    tcp::endpoint ours, theirs;
    std::optional<uid_t> uid;
  } cases[] = {
      {"IPv4", kHeading + listener + ours4 + row("0100007F:D431", "0100007F:5359", "01", "1000"),
       daemon4, client4, 1000},
      {"only our own end: the other is not in this table", kHeading + ours4, daemon4, client4,
       std::nullopt},
      {"IPv6",
       kHeading + row("00000000000000000000000001000000:D431",
                      "00000000000000000000000001000000:5359", "01", "65534"),
       daemon6, client6, 65534},
      {"an IPv6 client reaching 127.0.0.1 shows as ::ffff:127.0.0.1",
       kHeading + row("0000000000000000FFFF00000100007F:D431",
                      "0000000000000000FFFF00000100007F:5359", "01", "1001"),
       daemon4, client4, 1001},
      {"another client port", kHeading + row("0100007F:D432", "0100007F:5359", "01", "1000"),
       daemon4, client4, std::nullopt},
      {"a connection waiting out its close belongs to nobody",
       kHeading + row("0100007F:D431", "0100007F:5359", "06", "0"), daemon4, client4, std::nullopt},
      {"lines that do not parse are passed over",
       kHeading + "   0: garbage\n" + row("0100007F:D4", "0100007F:5359", "01", "7") +
           row("0100007F:D431", "0100007F:5359", "01", "x7") +
           row("0100007F:D431", "0100007F:5359", "01", "1000"),
       daemon4, client4, 1000},
      {"a heading alone", kHeading, daemon4, client4, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(peerUidInTable(c.table, c.ours, c.theirs), c.uid) << c.what;
  }
}

// A listener the peer connects to; the lookup runs while the peer waits.
class Listener {
 public:
  explicit Listener(const char* address) : acceptor_(ioc_, at(address, 0)) {}
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // The uid found for the next connection, or nothing when none came in time.
  std::optional<uid_t> nextPeerUid() {
    pollfd p{acceptor_.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return std::nullopt;
    tcp::socket peer = acceptor_.accept();
    return loopbackPeerUid(peer.local_endpoint(), peer.remote_endpoint());
  }

 private:
  net::io_context ioc_;
  tcp::acceptor acceptor_;
};

TEST(LoopbackPeerUid, FindsThisProcessAtTheOtherEnd) {
  for (const char* address : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(address);
    Listener listener(address);
    net::io_context ioc;
    tcp::socket client(ioc);
    client.connect(at(address, listener.port()));
    EXPECT_EQ(listener.nextPeerUid(), ::geteuid());
  }
}

TEST(LoopbackPeerUid, FindsAnotherUserAtTheOtherEnd) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  for (const char* tool : {"setpriv", "curl"}) {
    if (test::findProgram(tool).empty()) GTEST_SKIP() << "needs " << tool;
  }
  Listener listener("127.0.0.1");
  // curl waits for an answer that never comes; its connection is looked up meanwhile.
  auto client = std::async(std::launch::async, [&] {
    return test::runProgram(
        test::asNobody({test::findProgram("curl"), "-q", "-s", "-m", "5", "--noproxy", "*",
                        "http://127.0.0.1:" + std::to_string(listener.port())}));
  });
  EXPECT_EQ(listener.nextPeerUid(), test::kNobody);
  client.get();
}

}  // namespace
}  // namespace twk::daemon
