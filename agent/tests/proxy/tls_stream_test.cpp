// TlsStream over loopback, against Asio's own ssl::stream as the peer.
#include <gtest/gtest.h>

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <array>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "proxy/tls_stream.h"
#include "twk/testing/test_pki.h"

namespace twk::agent {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

using Ours = TlsStream<beast::tcp_stream>;
using Peer = ssl::stream<tcp::socket>;

auto onError(error_code& ec) { return net::redirect_error(net::use_awaitable, ec); }

void expectName(SSL* ssl, const char* host) {
  SSL_set_tlsext_host_name(ssl, host);
  SSL_set1_host(ssl, host);
}

// Two connected loopback sockets, ours and the peer's, with a server and a client context.
struct Ends {
  Ends() {
    const auto leaf = ca_.issueServer({"tls.test"});
    serverCtx_.use_certificate_chain(net::buffer(leaf.chainPem));
    serverCtx_.use_private_key(net::buffer(leaf.keyPem), ssl::context::pem);
    clientCtx_.add_certificate_authority(net::buffer(ca_.certPem()));
    clientCtx_.set_verify_mode(ssl::verify_peer);
    tcp::acceptor acceptor(ioc_, {net::ip::make_address("127.0.0.1"), 0});
    ours_.connect(acceptor.local_endpoint());
    acceptor.accept(peer_);
  }

  ssl::context& ctxFor(ssl::stream_base::handshake_type role) {
    return role == ssl::stream_base::server ? serverCtx_ : clientCtx_;
  }

  // Runs the coroutines to their ends; the guard only keeps a hang from blocking the suite.
  void run(std::vector<std::function<net::awaitable<void>()>> parts) {
    int finished = 0;
    for (auto& part : parts) {
      net::co_spawn(ioc_, std::move(part), [&finished](std::exception_ptr e) {
        ++finished;
        if (e) std::rethrow_exception(e);
      });
    }
    ioc_.run_for(60s);
    ASSERT_EQ(finished, static_cast<int>(parts.size())) << "an operation never completed";
  }

  // Both ends handshaken: ours as server (client bytes read by nobody yet) and the peer.
  void connect(std::unique_ptr<Ours>& ours, std::unique_ptr<Peer>& peer) {
    ours = std::make_unique<Ours>(beast::tcp_stream(std::move(ours_)), serverCtx_);
    peer = std::make_unique<Peer>(std::move(peer_), clientCtx_);
    expectName(peer->native_handle(), "tls.test");
    error_code ourEc, peerEc;
    run({[&]() -> net::awaitable<void> {
           co_await ours->async_handshake(ssl::stream_base::server, onError(ourEc));
         },
         [&]() -> net::awaitable<void> {
           co_await peer->async_handshake(ssl::stream_base::client, onError(peerEc));
         }});
    ASSERT_FALSE(ourEc) << ourEc.message();
    ASSERT_FALSE(peerEc) << peerEc.message();
    ioc_.restart();
    // The peer takes our session tickets with a first byte, so that its close later is a plain
    // close rather than a reset for unread data.
    run({[&]() -> net::awaitable<void> {
           co_await net::async_write(*ours, net::buffer("!", 1), net::use_awaitable);
         },
         [&]() -> net::awaitable<void> {
           char first;
           co_await net::async_read(*peer, net::buffer(&first, 1), net::use_awaitable);
         }});
    ioc_.restart();
  }

  twk::testing::TestCa ca_{"TLS stream test CA"};
  ssl::context serverCtx_{ssl::context::tls_server};
  ssl::context clientCtx_{ssl::context::tls_client};
  net::io_context ioc_;
  tcp::socket ours_{ioc_};
  tcp::socket peer_{ioc_};
};

// Ends whose streams have shaken hands: ours as the server.
struct Connected : Ends {
  Connected() { connect(ours, peer); }

  std::unique_ptr<Ours> ours;
  std::unique_ptr<Peer> peer;
};

TEST(TlsStream, HandshakesEitherWayAndTakesBytesReadBeforehand) {
  constexpr std::size_t kAllThatCame = std::numeric_limits<std::size_t>::max();
  struct Case {
    const char* name;
    ssl::stream_base::handshake_type ourRole;
    std::size_t readBeforehand;  // of the ClientHello, by the server before the handshake
    const char* expectedName;    // by our client
    long verifyResult;
  };
  const Case cases[] = {
      {"server", ssl::stream_base::server, 0, "tls.test", X509_V_OK},
      {"server after one byte", ssl::stream_base::server, 1, "tls.test", X509_V_OK},
      // The proxy's buffer may hold exactly a record header, or all of the hello.
      {"server after the record header", ssl::stream_base::server, 5, "tls.test", X509_V_OK},
      {"server after all that came", ssl::stream_base::server, kAllThatCame, "tls.test", X509_V_OK},
      {"client", ssl::stream_base::client, 0, "tls.test", X509_V_OK},
      {"client, wrong name", ssl::stream_base::client, 0, "other.test",
       X509_V_ERR_HOSTNAME_MISMATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ends fresh;  // new sockets for each case
    const auto peerRole =
        c.ourRole == ssl::stream_base::server ? ssl::stream_base::client : ssl::stream_base::server;
    Peer peer(std::move(fresh.peer_), fresh.ctxFor(peerRole));
    if (peerRole == ssl::stream_base::client) expectName(peer.native_handle(), "tls.test");
    std::unique_ptr<Ours> ours;
    error_code ourEc, peerEc;
    std::string ourGot(8, '\0'), peerGot(8, '\0');
    fresh.run({[&]() -> net::awaitable<void> {
                 std::string early(c.readBeforehand == kAllThatCame ? 4096 : c.readBeforehand, 0);
                 if (c.readBeforehand == kAllThatCame) {
                   early.resize(co_await fresh.ours_.async_read_some(net::buffer(early),
                                                                     net::use_awaitable));
                 } else if (!early.empty()) {
                   co_await net::async_read(fresh.ours_, net::buffer(early), net::use_awaitable);
                 }
                 ours = std::make_unique<Ours>(beast::tcp_stream(std::move(fresh.ours_)),
                                               fresh.ctxFor(c.ourRole));
                 if (c.ourRole == ssl::stream_base::client)
                   expectName(ours->native_handle(), c.expectedName);
                 if (early.empty()) {
                   co_await ours->async_handshake(c.ourRole, onError(ourEc));
                 } else {
                   const std::size_t taken = co_await ours->async_handshake(
                       c.ourRole, net::buffer(early), onError(ourEc));
                   EXPECT_EQ(taken, early.size());
                 }
                 if (ourEc) co_return;
                 co_await net::async_write(*ours, net::buffer("ours -> ", 8), onError(ourEc));
                 co_await net::async_read(*ours, net::buffer(ourGot), onError(ourEc));
               },
               [&]() -> net::awaitable<void> {
                 co_await peer.async_handshake(peerRole, onError(peerEc));
                 if (peerEc) co_return;
                 co_await net::async_write(peer, net::buffer("peer -> ", 8), onError(peerEc));
                 co_await net::async_read(peer, net::buffer(peerGot), onError(peerEc));
               }});
    EXPECT_EQ(SSL_get_verify_result(ours->native_handle()), c.verifyResult);
    if (c.verifyResult != X509_V_OK) {
      // The proxy names the failure from the verify result; the error itself is a TLS one.
      EXPECT_EQ(ourEc.category(), net::error::get_ssl_category()) << ourEc.message();
      continue;
    }
    EXPECT_FALSE(ourEc) << ourEc.message();
    EXPECT_FALSE(peerEc) << peerEc.message();
    EXPECT_EQ(ourGot, "peer -> ");
    EXPECT_EQ(peerGot, "ours -> ");
  }
}

// Bytes of direction `seed` at `offset`: a misplaced or lost piece shows.
char patternAt(std::size_t offset, unsigned seed) {
  return static_cast<char>((offset * 131 + offset / 4093 + seed) & 0xff);
}

std::string pattern(std::size_t offset, std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = patternAt(offset + i, seed);
  return out;
}

TEST(TlsStream, CarriesALargeTransferBothWaysAtOnce) {
  // Enough to fill the socket buffers both ways, so that reads and writes wait on each other,
  // while the peer asks for key updates the writer must answer.
  constexpr std::size_t kBytes = 24 * 1024 * 1024;
  constexpr std::size_t kPiece = 64 * 1024;
  Connected ends;
  auto& ours = ends.ours;
  auto& peer = ends.peer;

  // Writes of a small head and a larger body: the head is coalesced into the first record.
  auto writer = [](auto& stream, unsigned seed, bool askKeyUpdates) -> net::awaitable<void> {
    for (std::size_t at = 0; at < kBytes; at += kPiece) {
      const std::string head = pattern(at, 7, seed), body = pattern(at + 7, kPiece - 7, seed);
      if (askKeyUpdates && at % (1024 * 1024) == 0)
        SSL_key_update(stream.native_handle(), SSL_KEY_UPDATE_REQUESTED);
      const std::array<net::const_buffer, 2> pieces{net::buffer(head), net::buffer(body)};
      co_await net::async_write(stream, pieces, net::use_awaitable);
    }
  };
  auto reader = [](auto& stream, unsigned seed, std::size_t& good) -> net::awaitable<void> {
    std::vector<char> buf(100 * 1000);
    std::size_t at = 0;
    while (at < kBytes) {
      const std::size_t n = co_await stream.async_read_some(net::buffer(buf), net::use_awaitable);
      for (std::size_t i = 0; i < n; ++i, ++at) {
        if (buf[i] != patternAt(at, seed)) co_return;
      }
      good = at;
    }
  };
  std::size_t oursGood = 0, peerGood = 0;
  ends.run({[&] { return writer(*ours, 1, false); }, [&] { return writer(*peer, 2, true); },
            [&] { return reader(*ours, 2, oursGood); },
            [&] { return reader(*peer, 1, peerGood); }});
  EXPECT_EQ(oursGood, kBytes);
  EXPECT_EQ(peerGood, kBytes);
}

TEST(TlsStream, TellsACleanEndFromACut) {
  struct Case {
    const char* name;
    bool closeNotify;
    error_code expected;
  };
  const Case cases[] = {
      {"close_notify", true, net::error::eof},
      {"close without close_notify", false, ssl::error::stream_truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connected fresh;
    auto& ours = fresh.ours;
    auto& peer = fresh.peer;
    std::string got(5, '\0');
    error_code last;
    fresh.run({[&]() -> net::awaitable<void> {
                 // The last bytes before the end are read first.
                 co_await net::async_read(*ours, net::buffer(got), net::use_awaitable);
                 std::array<char, 16> more;
                 co_await ours->async_read_some(net::buffer(more), onError(last));
                 beast::get_lowest_layer(*ours).close();
               },
               [&]() -> net::awaitable<void> {
                 co_await net::async_write(*peer, net::buffer("bye.", 5), net::use_awaitable);
                 if (!c.closeNotify) {
                   peer->lowest_layer().close();
                   co_return;
                 }
                 // Ends once ours closes without answering; only the close_notify matters.
                 error_code ignored;
                 co_await peer->async_shutdown(onError(ignored));
               }});
    EXPECT_EQ(std::string(got.data(), 4), "bye.");
    EXPECT_EQ(last, c.expected) << last.message();
  }
}

TEST(TlsStream, ASocketShutDownOrClosedEndsWhatIsPending) {
  // Shutting the descriptor down is how a late stream is cut off; closing is how it ends.
  struct Case {
    const char* name;
    bool writing;  // a write held up by a peer that reads nothing, or a read with nothing sent
    bool close;
  };
  const Case cases[] = {
      {"read, shut down", false, false},
      {"write, shut down", true, false},
      {"read, closed", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connected fresh;  // the peer reads nothing
    auto& ours = fresh.ours;
    const std::string big(64 * 1024 * 1024, 'x');
    std::array<char, 16> buf;
    bool done = false;
    error_code ec;
    auto finish = [&](error_code e, std::size_t) {
      done = true;
      ec = e;
    };
    if (c.writing) {
      net::async_write(*ours, net::buffer(big), finish);
    } else {
      ours->async_read_some(net::buffer(buf), finish);
    }
    fresh.ioc_.poll();
    ASSERT_FALSE(done);
    auto& socket = beast::get_lowest_layer(*ours).socket();
    if (c.close) {
      socket.close();
    } else {
      ::shutdown(socket.native_handle(), SHUT_RDWR);
    }
    fresh.ioc_.run_for(60s);
    ASSERT_TRUE(done);
    EXPECT_TRUE(ec) << "completed without an error";
  }
}

// A site that refuses an upload answers and closes with the upload unread, which resets the
// connection: the write it cut off fails, and its answer is still read after it.
TEST(TlsStream, AnAnswerBeforeAResetIsReadAfterTheWriteItCutOff) {
  Connected fresh;  // the peer reads nothing
  auto& ours = fresh.ours;
  auto& peer = fresh.peer;
  const std::string big(64 * 1024 * 1024, 'x');
  bool wrote = false;
  error_code writeEc;
  net::async_write(*ours, net::buffer(big), [&](error_code e, std::size_t) {
    wrote = true;
    writeEc = e;
  });
  fresh.ioc_.poll();
  ASSERT_FALSE(wrote) << "the write should wait for a peer that reads nothing";
  net::write(*peer, net::buffer(std::string("refused")));
  peer->lowest_layer().close();
  fresh.ioc_.run_for(60s);
  ASSERT_TRUE(wrote);
  EXPECT_TRUE(writeEc) << "the reset should end the write";

  fresh.ioc_.restart();
  std::array<char, 64> buf;
  std::size_t got = 0;
  error_code readEc;
  ours->async_read_some(net::buffer(buf), [&](error_code e, std::size_t n) {
    readEc = e;
    got = n;
  });
  fresh.ioc_.run_for(60s);
  EXPECT_FALSE(readEc) << readEc.message();
  EXPECT_EQ(std::string(buf.data(), got), "refused");
}

TEST(TlsStream, BytesThatComeAfterAReadEmptiedTheSocketAreStillRead) {
  // For an eager reader a small read that empties the socket marks it empty, and the next read
  // waits rather than trying it: what the peer sent in between, and then its close, must still
  // reach us.
  Connected ends;
  auto& ours = ends.ours;
  auto& peer = ends.peer;
  ours->setEagerReader();
  std::array<char, 64> buf;
  auto readOnce = [&](error_code& ec) {
    std::size_t got = 0;
    ours->async_read_some(net::buffer(buf), [&](error_code e, std::size_t n) {
      ec = e;
      got = n;
    });
    ends.ioc_.restart();
    ends.ioc_.run_for(60s);
    return std::string(buf.data(), got);
  };
  error_code ec;
  net::write(*peer, net::buffer(std::string("request")));
  EXPECT_EQ(readOnce(ec), "request");
  // Sent before our next read starts: it is in the socket, unseen, when the read begins.
  net::write(*peer, net::buffer(std::string("another")));
  EXPECT_EQ(readOnce(ec), "another");
  EXPECT_FALSE(ec) << ec.message();
  peer->lowest_layer().close();
  readOnce(ec);
  EXPECT_EQ(ec, ssl::error::stream_truncated) << ec.message();
}

}  // namespace
}  // namespace twk::agent
