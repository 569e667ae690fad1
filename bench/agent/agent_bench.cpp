// Figures for the agent, direct against a loopback upstream and through the real agent binary.
// Not a test: it prints numbers and asserts nothing. Loopback only; bounded in time and count.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <iterator>
#include <limits>
#include <sstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/pem.h>

#include "twk/common/environment.h"
#include "twk/common/text.h"
#include "twk/testing/headless_browsers.h"
#include "twk/testing/programs.h"

#include "cert/leaf_cache.h"
#include "cert/root_ca.h"
#include "proxy/deadline.h"
#include "proxy/engine_pool.h"
#include "proxy/h2/client_session.h"
#include "proxy/h2/server_session.h"
#include "proxy/idle_connections.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace h2 = twk::agent::h2;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kThreads = 4;
constexpr int kConnections = 50;
constexpr int kColdNames = 4000;  // per repetition: the agent has seen none of them before
constexpr std::size_t kDownloadBytes = 100u * 1024 * 1024;
constexpr std::size_t kSmallBody = 1024;
constexpr int kMintSamples = 2000;
constexpr auto kSettleAfterClose = 2s;  // for the agent to see idle connections close
constexpr const char* kTemplateId = "11111111-2222-4333-8444-555555555555";
constexpr const char* kLargeTemplateId = "11111111-2222-4333-8444-666666666666";
constexpr int kSmallBlockList = 10;
constexpr int kLargeBlockList = 100000;

// Set from the command line before anything runs.
struct BenchOptions {
  Clock::duration phase = 5s;
  int repetitions = 3;
  int idleFirst = 1000;
  int idleConnections = 5000;
  std::vector<std::string> only;  // row titles to run, by part; empty: all
};
BenchOptions options;

// The session templates the backend stand-in serves, by id; filled before the agents start.
std::map<std::string, std::string> templates;

// A template whose always-block list has `entries` entries: the bench's two (a host and a
// path) and made-up hosts, every tenth with a path.
std::string templateJson(const std::string& id, int entries) {
  std::string list = R"("blocked.test","upstream.test/private")";
  for (int i = 2; i < entries; ++i) {
    list += ",\"b" + std::to_string(i) + ".block.test";
    if (i % 10 == 0) list += "/p" + std::to_string(i);
    list += '"';
  }
  return R"({"id":")" + id +
         R"(","intent":"Benchmark","activityModes":["WORKING"],"boundaryTypes":[],)"
         R"("hardAllowUrls":[],"hardBlockUrls":[)" +
         list + R"(],"duration":{"durationInMinutes":60,"infinite":false}})";
}

// ---- the upstream: a small coroutine server, plain and TLS --------------------------------

// The download's bytes, made once and sent from memory.
const std::string& downloadBody() {
  static const std::string body = [] {
    std::string b(kDownloadBytes, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 131);
    return b;
  }();
  return body;
}

template <class Stream>
net::awaitable<void> serveUpstream(Stream stream) {
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  for (;;) {
    http::request<http::string_body> req;
    co_await http::async_read(stream, buffer, req, net::redirect_error(net::use_awaitable, ec));
    if (ec) co_return;
    std::string target(req.target());
    if (target == "/download") {
      http::response<http::span_body<const char>> big{http::status::ok, 11};
      big.set(http::field::content_type, "application/octet-stream");
      big.body() = {downloadBody().data(), downloadBody().size()};
      big.keep_alive(req.keep_alive());
      big.prepare_payload();
      co_await http::async_write(stream, big, net::redirect_error(net::use_awaitable, ec));
      if (ec || !req.keep_alive()) co_return;
      continue;
    }
    http::response<http::string_body> res{http::status::ok, 11};
    res.set(http::field::content_type, "text/plain");
    if (target.rfind("/focus-session-templates/", 0) == 0) {
      res.result(http::status::not_found);
      for (const auto& [id, body] : templates) {
        if (target.find(id) == std::string::npos) continue;
        res.result(http::status::ok);
        res.body() = body;
      }
    } else if (target == "/sessions/start") {
      res.body() = "{}";
    } else {
      res.body() = std::string(kSmallBody, 'b');
    }
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    co_await http::async_write(stream, res, net::redirect_error(net::use_awaitable, ec));
    if (ec || !req.keep_alive()) co_return;
  }
}

net::awaitable<void> acceptUpstream(tcp::acceptor& acceptor, ssl::context* tls) {
  for (;;) {
    auto strand = net::make_strand(acceptor.get_executor());
    tcp::socket socket(strand);
    boost::system::error_code ec;
    co_await acceptor.async_accept(socket, net::redirect_error(net::use_awaitable, ec));
    if (ec) co_return;
    socket.set_option(tcp::no_delay(true), ec);
    if (!tls) {
      net::co_spawn(strand, serveUpstream(beast::tcp_stream(std::move(socket))), net::detached);
    } else {
      net::co_spawn(
          strand,
          [s = beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)),
                                                    *tls)]() mutable -> net::awaitable<void> {
            boost::system::error_code hec;
            co_await s.async_handshake(ssl::stream_base::server,
                                       net::redirect_error(net::use_awaitable, hec));
            if (!hec) co_await serveUpstream(std::move(s));
          },
          net::detached);
    }
  }
}

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// ---- the h2 upstream: the agent's own server session, every stream answered with 1 KB ------

int selectProtocol(const unsigned char* protocol, unsigned int protocolLen,
                   const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                   unsigned int inlen) {
  unsigned char* selected = nullptr;
  if (SSL_select_next_proto(&selected, outlen, protocol, protocolLen, in, inlen) !=
      OPENSSL_NPN_NEGOTIATED)
    return SSL_TLSEXT_ERR_NOACK;
  *out = selected;
  return SSL_TLSEXT_ERR_OK;
}

int selectHttp11Only(SSL*, const unsigned char** out, unsigned char* outlen,
                     const unsigned char* in, unsigned int inlen, void*) {
  static const unsigned char kHttp11[] = "\x08http/1.1";
  return selectProtocol(kHttp11, sizeof kHttp11 - 1, out, outlen, in, inlen);
}

int selectH2Only(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                 unsigned int inlen, void*) {
  static const unsigned char kH2[] = "\x02h2";
  return selectProtocol(kH2, sizeof kH2 - 1, out, outlen, in, inlen);
}

net::awaitable<void> serveH2Upstream(std::unique_ptr<h2::TlsUpstream> stream,
                                     twk::agent::IdleConnections& idle) {
  auto& tls = *stream;
  boost::system::error_code ec;
  co_await tls.async_handshake(ssl::stream_base::server,
                               net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return;
  auto exec = tls.get_executor();
  auto slot = std::make_shared<twk::agent::IdleConnections::Slot>(exec);
  twk::agent::Deadline deadline(exec);
  deadline.watch(beast::get_lowest_layer(tls).socket().native_handle());
  auto answer = [](h2::ServerStream& stream) {
    return stream.respondLocal(http::status::ok, "text/plain", std::string(kSmallBody, 'b'));
  };
  auto session = std::make_shared<h2::ServerSession>(exec, answer, idle, *slot);
  co_await session->run(tls, deadline, [&tls] {
    boost::system::error_code ignored;
    beast::get_lowest_layer(tls).socket().close(ignored);
  });
}

// The server session wants one thread per context, as in the agent.
net::awaitable<void> acceptH2Upstream(tcp::acceptor& acceptor, twk::agent::EnginePool& pool,
                                      ssl::context& tls, twk::agent::IdleConnections& idle) {
  for (;;) {
    auto& home = pool.next();
    tcp::socket socket(home);
    boost::system::error_code ec;
    co_await acceptor.async_accept(socket, net::redirect_error(net::use_awaitable, ec));
    if (ec) co_return;
    socket.set_option(tcp::no_delay(true), ec);
    net::co_spawn(
        home,
        serveH2Upstream(
            std::make_unique<h2::TlsUpstream>(beast::tcp_stream(std::move(socket)), tls), idle),
        net::detached);
  }
}

// ---- the load generator --------------------------------------------------------------------

struct Target {
  bool viaAgent = false;
  bool tls = false;
  unsigned short agentPort = 0;
  unsigned short upstreamPort = 0;
  std::string host = "upstream.test";
  unsigned mark = 0;  // set: straight to the upstream, a socket the bench's rules redirect
};

// The cold-name hosts: each resolves to loopback and is certified by the upstream on demand.
std::string coldName(int i) { return "n" + std::to_string(i) + ".w.test"; }
// The direct side reuses the first set every time; each agent repetition gets a set of its own.
int coldNameCount() { return kColdNames * (options.repetitions + 1); }

struct Stats {
  std::mutex mutex;
  std::vector<double> latenciesUs;
  std::atomic<long> requests{0};
  std::atomic<long> failures{0};
};

struct Shared {
  ssl::context* clientTls;  // trusts both the upstream CA and the agent's root
  Target target;
  Clock::time_point deadline;
  Stats* stats;
  bool newConnectionEach = false;
  bool recordLatency = false;
  bool h2 = false;                       // requests go as h2 streams, one at a time per connection
  std::atomic<int>* nextName = nullptr;  // set: each connection goes to the next cold name
  int nameEnd = 0;                       // up to this one
};

// Opens a connection to the upstream, directly or through the agent (CONNECT for TLS).
net::awaitable<bool> openTcp(beast::tcp_stream& s, const Target& t) {
  boost::system::error_code ec;
  tcp::endpoint ep(net::ip::make_address("127.0.0.1"), t.viaAgent ? t.agentPort : t.upstreamPort);
  if (t.mark) {
    s.socket().open(tcp::v4(), ec);
    if (ec ||
        ::setsockopt(s.socket().native_handle(), SOL_SOCKET, SO_MARK, &t.mark, sizeof t.mark) != 0)
      co_return false;
  }
  co_await s.async_connect(ep, net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return false;
  s.socket().set_option(tcp::no_delay(true), ec);
  if (t.viaAgent && t.tls) {
    std::string connect =
        "CONNECT " + t.host + ":" + std::to_string(t.upstreamPort) + " HTTP/1.1\r\n\r\n";
    co_await net::async_write(s, net::buffer(connect), net::redirect_error(net::use_awaitable, ec));
    if (ec) co_return false;
    beast::flat_buffer b;
    http::response_parser<http::empty_body> p;
    p.skip(true);
    co_await http::async_read_header(s, b, p, net::redirect_error(net::use_awaitable, ec));
    if (ec || p.get().result() != http::status::ok) co_return false;
  }
  co_return true;
}

// A TLS connection to the target's host (through the agent when asked), handshake done.
// The h2 client is the agent's own session, on the agent's TLS stream.
template <class Stream = TlsStream>
net::awaitable<std::unique_ptr<Stream>> openTls(ssl::context& clientTls, const Target& t,
                                                bool offerH2 = false) {
  beast::tcp_stream s(co_await net::this_coro::executor);
  if (!co_await openTcp(s, t)) co_return nullptr;
  auto tls = std::make_unique<Stream>(std::move(s), clientTls);
  SSL_set_tlsext_host_name(tls->native_handle(), t.host.c_str());
  SSL_set1_host(tls->native_handle(), t.host.c_str());
  if (offerH2) h2::offerH2(tls->native_handle());
  boost::system::error_code ec;
  co_await tls->async_handshake(ssl::stream_base::client,
                                net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return nullptr;
  co_return tls;
}

// An h2 session to the target, on a connection whose ALPN chose h2.
net::awaitable<std::shared_ptr<h2::ClientSession>> openH2(ssl::context& clientTls,
                                                          const Target& t) {
  auto tls = co_await openTls<h2::TlsUpstream>(clientTls, t, true);
  if (!tls || !h2::selectedH2(tls->native_handle())) co_return nullptr;
  co_return h2::ClientSession::start(std::move(tls), t.host + ":" + std::to_string(t.upstreamPort));
}

net::awaitable<bool> oneH2Request(h2::ClientSession& session, const Target& t) {
  auto exchange =
      session.submit("GET", t.host + ":" + std::to_string(t.upstreamPort), "/bench", {}, false);
  if (!exchange || co_await exchange->readHead(10s) != h2::StreamError::None ||
      exchange->head().status != 200)
    co_return false;
  std::string data;
  for (bool done = false; !done;) {
    if (co_await exchange->readBody(data, done, 10s) != h2::StreamError::None) co_return false;
    exchange->release(data.size());
  }
  co_return true;
}

template <class Stream>
net::awaitable<bool> oneRequest(Stream& s, beast::flat_buffer& buffer, const Target& t,
                                bool keepAlive) {
  const std::string authority = t.host + ":" + std::to_string(t.upstreamPort);
  std::string target = (t.viaAgent && !t.tls) ? "http://" + authority + "/bench" : "/bench";
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, authority);
  req.keep_alive(keepAlive);
  boost::system::error_code ec;
  co_await http::async_write(s, req, net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return false;
  http::response<http::string_body> res;
  co_await http::async_read(s, buffer, res, net::redirect_error(net::use_awaitable, ec));
  co_return !ec && res.result() == http::status::ok;
}

void record(Shared& sh, Clock::time_point start, bool ok) {
  if (!ok) {
    ++sh.stats->failures;
    return;
  }
  ++sh.stats->requests;
  if (sh.recordLatency) {
    double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    std::lock_guard lock(sh.stats->mutex);
    sh.stats->latenciesUs.push_back(us);
  }
}

net::awaitable<void> h2ClientLoop(Shared sh) {
  while (Clock::now() < sh.deadline) {
    auto start = Clock::now();
    auto session = co_await openH2(*sh.clientTls, sh.target);
    if (!session) {
      ++sh.stats->failures;
      co_return;
    }
    bool ok = true;
    do {
      start = sh.newConnectionEach ? start : Clock::now();
      ok = co_await oneH2Request(*session, sh.target);
      record(sh, start, ok);
    } while (ok && !sh.newConnectionEach && Clock::now() < sh.deadline);
    // The loops of the session end once its GOAWAY is out and the peer has closed.
    session->goAway();
    if (!ok) co_return;
  }
}

net::awaitable<void> clientLoop(Shared sh) {
  if (sh.h2) co_return co_await h2ClientLoop(std::move(sh));
  auto exec = co_await net::this_coro::executor;
  while (Clock::now() < sh.deadline) {
    if (sh.nextName) {
      const int name = (*sh.nextName)++;
      if (name >= sh.nameEnd) co_return;
      sh.target.host = coldName(name);
    }
    beast::tcp_stream tcpStream(exec);
    auto start = Clock::now();
    if (!co_await openTcp(tcpStream, sh.target)) {
      ++sh.stats->failures;
      co_return;
    }
    beast::flat_buffer buffer;
    if (!sh.target.tls) {
      do {
        start = sh.newConnectionEach ? start : Clock::now();
        bool ok = co_await oneRequest(tcpStream, buffer, sh.target, !sh.newConnectionEach);
        record(sh, start, ok);
        if (!ok) co_return;
      } while (!sh.newConnectionEach && Clock::now() < sh.deadline);
      continue;
    }
    beast::ssl_stream<beast::tcp_stream> tls(std::move(tcpStream), *sh.clientTls);
    SSL_set_tlsext_host_name(tls.native_handle(), sh.target.host.c_str());
    SSL_set1_host(tls.native_handle(), sh.target.host.c_str());
    boost::system::error_code ec;
    co_await tls.async_handshake(ssl::stream_base::client,
                                 net::redirect_error(net::use_awaitable, ec));
    if (ec) {
      ++sh.stats->failures;
      co_return;
    }
    do {
      start = sh.newConnectionEach ? start : Clock::now();
      bool ok = co_await oneRequest(tls, buffer, sh.target, !sh.newConnectionEach);
      record(sh, start, ok);
      if (!ok) co_return;
    } while (!sh.newConnectionEach && Clock::now() < sh.deadline);
  }
}

struct PhaseResult {
  double perSecond = 0;
  double p50 = 0;
  double p99 = 0;
  long failures = 0;
};

// coldNames: each connection goes to the next of kColdNames names from firstName on; the phase
// ends when they are used up or at twice its length.
PhaseResult runPhase(ssl::context& clientTls, Target target, int connections, bool newEach,
                     bool latency, bool coldNames = false, bool overH2 = false, int firstName = 0) {
  // One context per thread, as in the agent: the h2 sessions and their deadlines keep to
  // the thread that runs them.
  std::vector<std::unique_ptr<net::io_context>> contexts;
  for (int i = 0; i < kThreads; ++i) contexts.push_back(std::make_unique<net::io_context>(1));
  Stats stats;
  std::atomic<int> nextName{firstName};
  Shared sh{&clientTls,
            target,
            Clock::now() + (coldNames ? 2 * options.phase : options.phase),
            &stats,
            newEach,
            latency,
            overH2,
            coldNames ? &nextName : nullptr,
            firstName + kColdNames};
  auto begin = Clock::now();
  for (int i = 0; i < connections; ++i)
    net::co_spawn(*contexts[static_cast<std::size_t>(i) % contexts.size()], clientLoop(sh),
                  net::detached);
  std::vector<std::thread> threads;
  for (auto& ioc : contexts) threads.emplace_back([&ioc] { ioc->run(); });
  for (auto& t : threads) t.join();
  double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  PhaseResult r;
  r.perSecond = static_cast<double>(stats.requests.load()) / seconds;
  r.failures = stats.failures.load();
  if (!stats.latenciesUs.empty()) {
    auto& v = stats.latenciesUs;
    std::sort(v.begin(), v.end());
    r.p50 = v[v.size() / 2];
    r.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
  }
  return r;
}

double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which ends with the last ')': utime and stime are 12 and 13.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 0; i < 13 && rest >> field; ++i) {
    if (i >= 11) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Download {
  double mbPerSecond = 0;
  double agentCores = 0;  // the agent's CPU time over the wall time
};

// One large HTTPS download on one connection, the body read and dropped.
Download downloadOnce(ssl::context& clientTls, const Target& t, pid_t agent) {
  net::io_context ioc;
  Download result;
  net::co_spawn(
      ioc,
      [&]() -> net::awaitable<void> {
        auto tls = co_await openTls(clientTls, t);
        if (!tls) co_return;
        const double cpuStart = cpuSeconds(agent);
        const auto start = Clock::now();
        http::request<http::empty_body> req{http::verb::get, "/download", 11};
        req.set(http::field::host, t.host + ":" + std::to_string(t.upstreamPort));
        boost::system::error_code ec;
        co_await http::async_write(*tls, req, net::redirect_error(net::use_awaitable, ec));
        if (ec) co_return;
        beast::flat_buffer buffer;
        http::response_parser<http::buffer_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        std::vector<char> chunk(256 * 1024);
        std::size_t received = 0;
        while (!parser.is_done()) {
          parser.get().body().data = chunk.data();
          parser.get().body().size = chunk.size();
          co_await http::async_read_some(*tls, buffer, parser,
                                         net::redirect_error(net::use_awaitable, ec));
          if (ec == http::error::need_buffer) ec = {};
          if (ec) {
            std::fprintf(stderr, "download failed after %zu bytes: %s\n", received,
                         ec.message().c_str());
            co_return;
          }
          received += chunk.size() - parser.get().body().size;
        }
        if (received != kDownloadBytes) co_return;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        result.mbPerSecond = static_cast<double>(received) / 1e6 / seconds;
        result.agentCores = (cpuSeconds(agent) - cpuStart) / seconds;
      },
      net::detached);
  ioc.run();
  return result;
}

// The same download as a stream of an h2 session.
Download downloadOnceH2(ssl::context& clientTls, const Target& t, pid_t agent) {
  net::io_context ioc;
  Download result;
  net::co_spawn(
      ioc,
      [&]() -> net::awaitable<void> {
        auto session = co_await openH2(clientTls, t);
        if (!session) co_return;
        const double cpuStart = cpuSeconds(agent);
        const auto start = Clock::now();
        auto exchange = session->submit("GET", t.host + ":" + std::to_string(t.upstreamPort),
                                        "/download", {}, false);
        std::size_t received = 0;
        if (exchange && co_await exchange->readHead(10s) == h2::StreamError::None &&
            exchange->head().status == 200) {
          std::string data;
          for (bool done = false; !done;) {
            if (co_await exchange->readBody(data, done, 10s) != h2::StreamError::None) break;
            received += data.size();
            exchange->release(data.size());
          }
        }
        if (received == kDownloadBytes) {
          const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
          result.mbPerSecond = static_cast<double>(received) / 1e6 / seconds;
          result.agentCores = (cpuSeconds(agent) - cpuStart) / seconds;
        } else {
          std::fprintf(stderr, "h2 download failed after %zu bytes\n", received);
        }
        exchange.reset();
        session->goAway();
      },
      net::detached);
  ioc.run_for(60s);
  return result;
}

// Opens h2 sessions through the agent (one request each) until `idle` holds target; their
// readers stay on ioc.
void openIdleH2(net::io_context& ioc, ssl::context& clientTls, const Target& t,
                std::vector<std::shared_ptr<h2::ClientSession>>& idle, std::size_t target) {
  ioc.restart();  // a context that ran out of work stays stopped until then
  int running = kConnections;
  for (int i = 0; i < kConnections; ++i) {
    net::co_spawn(
        ioc,
        [&]() -> net::awaitable<void> {
          while (idle.size() < target) {
            auto session = co_await openH2(clientTls, t);
            if (!session || !co_await oneH2Request(*session, t)) break;
            idle.push_back(std::move(session));
          }
          --running;
        },
        net::detached);
  }
  while (running > 0) ioc.run_one_for(100ms);
}

// Opens intercepted keep-alive connections (one request each) until `idle` holds target.
// The streams live on ioc, which must outlive them.
void openIdleConnections(net::io_context& ioc, ssl::context& clientTls, const Target& t,
                         std::vector<std::unique_ptr<TlsStream>>& idle, std::size_t target) {
  ioc.restart();
  for (int i = 0; i < kConnections; ++i) {
    net::co_spawn(
        ioc,
        [&]() -> net::awaitable<void> {
          while (idle.size() < target) {
            auto tls = co_await openTls(clientTls, t);
            if (!tls) co_return;
            beast::flat_buffer b;
            if (!co_await oneRequest(*tls, b, t, true)) co_return;
            idle.push_back(std::move(tls));
          }
        },
        net::detached);
  }
  ioc.run();
}

// ---- the agent process ---------------------------------------------------------------------

long rssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::string agentPath(const char* argv0) {
  if (const char* p = std::getenv(twk::common::kEnvAgentExe)) return p;
  (void)argv0;
  return TWK_AGENT_EXE;
}

// ---- a page of many images, for a real browser ----

constexpr int kPageImages = 100;

// The page reports its own load time, from navigation start to its load event, and how many
// of its images arrived, as attributes of its body for --dump-dom to show.
std::string imagePage() {
  std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>images</title><script>"
      "addEventListener('load', () => {"
      " const shown = [...document.images].filter(i => i.complete && i.naturalWidth > 0);"
      " document.body.dataset.images = shown.length;"
      " document.body.dataset.load = performance.now().toFixed(1); });"
      "</script></head><body>";
  for (int i = 0; i < kPageImages; ++i)
    page += "<img width=\"48\" height=\"48\" src=\"/img/" + std::to_string(i) + ".svg\">";
  return page + "</body></html>\n";
}

// About 4 KB, the size of a small thumbnail.
std::string pageImage() {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><desc>" +
         std::string(4000, 'x') + "</desc><rect width=\"48\" height=\"48\" fill=\"#48a\"/></svg>\n";
}

// ---- nginx as the TLS upstream, where it is installed ----

std::filesystem::path findNginx() {
  if (const char* env = std::getenv(twk::common::kEnvBenchNginx)) return env;
  return twk::testing::installedProgram("nginx");
}

std::string keyToPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

unsigned short freePort() {
  net::io_context ioc;
  tcp::acceptor probe(ioc, {net::ip::make_address("127.0.0.1"), 0});
  return probe.local_endpoint().port();
}

struct Nginx {
  pid_t pid = -1;
  unsigned short port = 0;    // HTTP/1.1 only
  unsigned short h2Port = 0;  // h2 and HTTP/1.1 by ALPN
};

// nginx with 8 workers serving the same answers as the in-process upstream: upstream.test
// with a fixed certificate, the cold names each with its own (loaded per handshake, the same
// cost direct and through the agent).
Nginx startNginx(const std::filesystem::path& nginx, const std::filesystem::path& dir,
                 const twk::agent::RootCa& ca, EVP_PKEY* key, X509* cert) {
  const auto root = dir / "nginx";
  std::filesystem::create_directories(root / "cold");
  std::ofstream(root / "upstream.pem") << twk::agent::certificateToPem(cert);
  std::ofstream(root / "upstream.key") << keyToPem(key);
  for (int i = 0; i < coldNameCount(); ++i) {
    auto leaf = twk::agent::mintLeafCertificate(ca, key, coldName(i));
    std::ofstream(root / "cold" / (coldName(i) + ".pem"))
        << twk::agent::certificateToPem(leaf.get());
  }
  std::ofstream(root / "download.bin", std::ios::binary) << downloadBody();
  std::ofstream(root / "page.html") << imagePage();
  std::ofstream(root / "image.svg") << pageImage();
  Nginx out{-1, freePort(), freePort()};
  const std::string r = root.string();
  const std::string locations =
      "    location = /download { default_type application/octet-stream; alias " + r +
      "/download.bin; }\n    location = /page { default_type text/html; alias " + r +
      "/page.html; }\n    location /img/ { default_type image/svg+xml; root " + r +
      "; try_files /image.svg =404; }\n    location / { default_type text/plain; return 200 \"" +
      std::string(kSmallBody, 'b') + "\"; }\n";
  auto servers = [&](unsigned short port, const char* extra) {
    const std::string listen = "127.0.0.1:" + std::to_string(port) + " ssl" + extra;
    return "  server {\n    listen " + listen + " default_server;\n    ssl_certificate " + r +
           "/upstream.pem;\n    ssl_certificate_key " + r + "/upstream.key;\n" + locations +
           "  }\n  server {\n    listen " + listen + ";\n    server_name ~^n[0-9]+\\.w\\.test$;\n" +
           "    ssl_certificate " + r + "/cold/$ssl_server_name.pem;\n    ssl_certificate_key " +
           r + "/upstream.key;\n" + locations + "  }\n";
  };
  std::ofstream conf(root / "nginx.conf");
  if (::geteuid() == 0) conf << "user root;\n";  // the workers read files in our private folder
  conf << "worker_processes 8;\ndaemon off;\npid " << r << "/nginx.pid;\nerror_log " << r
       << "/error.log warn;\nworker_rlimit_nofile 65536;\nevents { worker_connections 16384; }\n"
       << "http {\n  access_log off;\n  keepalive_requests 100000000;\n  keepalive_timeout 300s;\n"
       << "  client_body_temp_path " << r << "/body;\n  proxy_temp_path " << r << "/proxy;\n"
       << "  fastcgi_temp_path " << r << "/fastcgi;\n  uwsgi_temp_path " << r << "/uwsgi;\n"
       << "  scgi_temp_path " << r << "/scgi;\n  ssl_protocols TLSv1.2 TLSv1.3;\n"
       << servers(out.port, "") << servers(out.h2Port, " http2") << "}\n";
  conf.close();
  const std::string binary = nginx.string(), prefix = r + "/", confPath = r + "/nginx.conf";
  out.pid = ::fork();
  if (out.pid == 0) {
    ::execl(binary.c_str(), binary.c_str(), "-p", prefix.c_str(), "-c", confPath.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Up when it accepts.
  for (int i = 0; i < 200; ++i) {
    net::io_context ioc;
    tcp::socket probe(ioc);
    boost::system::error_code ec;
    probe.connect({net::ip::make_address("127.0.0.1"), out.port}, ec);
    if (!ec) return out;
    std::this_thread::sleep_for(20ms);
  }
  std::fprintf(stderr, "nginx did not start: see %s/error.log\n", r.c_str());
  ::kill(out.pid, SIGKILL);
  ::waitpid(out.pid, nullptr, 0);
  return {};
}

void stopNginx(Nginx& n) {
  if (n.pid <= 0) return;
  ::kill(n.pid, SIGQUIT);
  ::waitpid(n.pid, nullptr, 0);
}

// ---- the transparent listener: a network namespace of the bench's own ----

constexpr unsigned kRedirectedMark = 0x2a;  // the bench's client sockets its rules redirect
constexpr unsigned kAgentMark = 0x7477;     // the agent's own upstream sockets pass

// Moves this process, while it has one thread, into a network namespace of its own with
// loopback up; why not, when it cannot.
std::string enterOwnNetwork() {
  if (::geteuid() != 0) return "needs root";
  if (::unshare(CLONE_NEWNET) != 0) return "network namespaces are refused here";
  if (std::system("ip link set lo up") != 0) return "ip could not bring loopback up";
  return {};
}

// Redirects the bench's marked connections to the TLS upstreams to the agent's transparent
// port, as the daemon's table does a session user's.
std::string redirectMarked(const std::filesystem::path& dir, const std::vector<unsigned short>& to,
                           unsigned short transparentPort) {
  std::string ports;
  for (auto p : to) ports += (ports.empty() ? "" : ", ") + std::to_string(p);
  std::ofstream(dir / "bench.nft")
      << "table inet twk_bench {\n  chain to_agent {\n"
         "    type nat hook output priority -100; policy accept;\n"
      << "    meta mark " << kAgentMark << " return\n"
      << "    meta mark " << kRedirectedMark << " tcp dport { " << ports
      << " } redirect to :" << transparentPort << "\n  }\n}\n";
  const std::string command = "nft -f " + (dir / "bench.nft").string();
  return std::system(command.c_str()) == 0 ? "" : "nft refused the rules";
}

// ---- rows: interleaved repetitions, medians and spread ----

// What one run of one side gives: the row's figures in order, and the CPU of the agent that
// served it (in cores; negative: measure it around the run).
struct Sample {
  std::vector<double> values;
  double cores = -1;
  long failures = 0;
};

struct Figure {
  std::string name;
  std::string unit;
  bool added = false;  // a latency: the difference is printed too
};

// A row runs its two sides alternately, each repetition A then B. A is direct, or the agent
// that the row compares B with; a row without A has B's figures only.
struct Row {
  std::string title;
  std::vector<Figure> figures;
  std::function<Sample(int repetition)> a, b;
  pid_t aAgent = -1, bAgent = -1;  // the agent whose CPU a side counts; none: direct
  bool cores = true;
};

Sample rate(const PhaseResult& r) { return {{r.perSecond}, -1, r.failures}; }
Sample latency(const PhaseResult& r) { return {{r.p50, r.p99}, -1, r.failures}; }
Sample throughput(const Download& d) {
  return d.mbPerSecond > 0 ? Sample{{d.mbPerSecond}, d.agentCores, 0} : Sample{{}, -1, 1};
}

bool selected(const std::string& title) {
  if (options.only.empty()) return true;
  const std::string t = twk::common::asciiLower(title);
  return std::any_of(options.only.begin(), options.only.end(), [&](const std::string& part) {
    return t.find(twk::common::asciiLower(part)) != std::string::npos;
  });
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen + " (1, 5, 15 min) on " +
         std::to_string(std::thread::hardware_concurrency()) + " cores";
}

// Median [min-max] of the values, or "-" when there are none.
std::string spread(const std::vector<double>& v) {
  if (v.empty()) return "-";
  char text[96];
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  // Tenths only where they tell something.
  const char* format = *hi >= 1000 ? "%.0f [%.0f-%.0f]" : "%.1f [%.1f-%.1f]";
  std::snprintf(text, sizeof text, format, median(v), *lo, *hi);
  return text;
}

struct Side {
  std::vector<std::vector<double>> values;  // per figure, per repetition
  std::vector<double> cores;
  long failures = 0;
  int missing = 0;
};

void runSide(const std::function<Sample(int)>& measure, pid_t agent, int repetition, Side& side,
             bool cores) {
  const double cpuStart = agent > 0 ? cpuSeconds(agent) : 0;
  const auto start = Clock::now();
  Sample s = measure(repetition);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  side.failures += s.failures;
  if (s.values.size() != side.values.size()) {
    ++side.missing;
    return;
  }
  for (std::size_t i = 0; i < s.values.size(); ++i) side.values[i].push_back(s.values[i]);
  if (agent > 0 && cores)
    side.cores.push_back(s.cores >= 0 ? s.cores : (cpuSeconds(agent) - cpuStart) / seconds);
}

long totalFailures = 0;

void runRow(const Row& row) {
  if (!selected(row.title)) return;
  Side a, b;
  a.values.resize(row.figures.size());
  b.values.resize(row.figures.size());
  for (int r = 0; r < options.repetitions; ++r) {
    if (row.a) runSide(row.a, row.aAgent, r, a, row.cores);
    runSide(row.b, row.bAgent, r, b, row.cores);
  }
  for (std::size_t i = 0; i < row.figures.size(); ++i) {
    const Figure& f = row.figures[i];
    const std::string name = f.name.empty() ? row.title : row.title + ": " + f.name;
    const double ma = median(a.values[i]), mb = median(b.values[i]);
    char ratio[32] = "-", cores[32] = "-", note[48] = "";
    if (ma > 0 && !b.values[i].empty()) std::snprintf(ratio, sizeof ratio, "%.2f", mb / ma);
    if (i == 0 && !b.cores.empty()) std::snprintf(cores, sizeof cores, "%.2f", median(b.cores));
    if (f.added && ma > 0 && !b.values[i].empty())
      std::snprintf(note, sizeof note, "%+.1f %s", mb - ma, f.unit.c_str());
    std::printf("%-56s %22s %22s %-6s %6s %5s %s\n", name.c_str(), spread(a.values[i]).c_str(),
                spread(b.values[i]).c_str(), f.unit.c_str(), ratio, cores, note);
  }
  if (a.failures + b.failures > 0 || a.missing + b.missing > 0)
    std::printf("  (%ld failed requests, %d runs without a figure)\n", a.failures + b.failures,
                a.missing + b.missing);
  totalFailures += a.failures + b.failures;
  std::fflush(stdout);
}

void skipRow(const std::string& title, const std::string& why) {
  if (selected(title)) std::printf("%-56s skipped: %s\n", title.c_str(), why.c_str());
}

// ---- a real browser: Chromium loading that page, cold each time ----

constexpr int kPageLoadsPerRun = 4;  // with 3 repetitions, 12 loads a side
constexpr auto kPageLoadLimit = 60s;

struct Browser {
  std::string chromium;
  std::filesystem::path home;  // its NSS database trusts the upstream's CA and the agent's root
  int loads = 0;
};

// Runs argv with HOME set to home, its standard output to out; stopped with all it started at
// the time limit. Whether it exited by itself.
bool runWithHome(const std::vector<std::string>& argv, const std::filesystem::path& home,
                 const std::filesystem::path& out, std::chrono::seconds limit) {
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  const std::string homeVar = "HOME=" + home.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(o, 1);
    ::dup2(null, 2);
    ::putenv(const_cast<char*>(homeVar.c_str()));
    ::execv(argp[0], argp.data());
    ::_exit(127);
  }
  if (pid < 0) return false;
  const auto deadline = Clock::now() + limit;
  int status = 0;
  bool exited = false;
  while (!(exited = ::waitpid(pid, &status, WNOHANG) == pid) && Clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ::kill(-pid, SIGKILL);  // its helpers too
  if (!exited) ::waitpid(pid, &status, 0);
  return exited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<Browser> prepareBrowser(const std::filesystem::path& dir, std::string& why) {
  Browser b{twk::testing::installedProgram("chromium"), dir / "browser-home"};
  const std::string certutil = twk::testing::installedProgram("certutil");
  if (b.chromium.empty() || certutil.empty()) {
    why = "needs chromium and certutil (libnss3-tools)";
    return std::nullopt;
  }
  const auto db = b.home / ".pki" / "nssdb";
  std::filesystem::create_directories(db);
  const auto commands =
      twk::testing::nssDatabaseCommands(certutil, db,
                                        {{"bench upstream", dir / "upstream-ca.pem"},
                                         {"Tarnwick", dir / "certs" / "Tarnwick-ca-cert.pem"}});
  for (const auto& c : commands) {
    if (!runWithHome(c, b.home, dir / "certutil.out", 30s)) {
      why = "certutil could not make the browser's certificate store";
      return std::nullopt;
    }
  }
  return b;
}

// One cold load of the page (a new profile each time): its own load time in ms, or nothing.
std::optional<double> loadPage(Browser& b, const std::string& url,
                               const std::vector<std::string>& reach) {
  const auto profile = b.home / ("profile-" + std::to_string(++b.loads));
  std::vector<std::string> argv = {b.chromium};
  const auto args = twk::testing::chromiumArguments(profile, profile / "page.png", url, reach);
  argv.insert(argv.end(), args.begin(), args.end());
  const auto out = b.home / "dom.html";
  const bool ok = runWithHome(argv, b.home, out, kPageLoadLimit);
  std::error_code ec;
  std::filesystem::remove_all(profile, ec);
  if (!ok) return std::nullopt;
  std::ifstream in(out);
  const std::string dom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto attribute = [&dom](const std::string& name) -> std::optional<double> {
    const std::string key = "data-" + name + "=\"";
    const auto at = dom.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::atof(dom.c_str() + at + key.size());
  };
  const auto images = attribute("images");
  if (!images || *images != kPageImages) return std::nullopt;
  return attribute("load");
}

// The median of a run's loads; a load that failed counts as a failed request.
Sample pageLoads(Browser& b, const std::string& url, const std::vector<std::string>& reach) {
  std::vector<double> times;
  long failures = 0;
  for (int i = 0; i < kPageLoadsPerRun; ++i) {
    if (auto t = loadPage(b, url, reach)) {
      times.push_back(*t);
    } else {
      ++failures;
    }
  }
  if (times.empty()) return {{}, -1, failures};
  std::sort(times.begin(), times.end());
  return {{times[times.size() / 2]}, -1, failures};
}

// ---- the agents under test ----

struct AgentProcess {
  pid_t pid = -1;
  unsigned short port = 0;
  unsigned short transparentPort = 0;
  int listenFd = -1;  // the daemon's IPC socket
  int daemonSide = -1;
};

void stopAgent(AgentProcess& agent) {
  if (agent.pid > 0) {
    ::send(agent.daemonSide, "{\"type\":\"stop\"}\n", 16, MSG_NOSIGNAL);
    int status = 0;
    for (int i = 0; i < 300 && ::waitpid(agent.pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(10ms);
    ::kill(agent.pid, SIGKILL);
    ::waitpid(agent.pid, &status, 0);
  }
  for (int fd : {agent.daemonSide, agent.listenFd})
    if (fd >= 0) ::close(fd);
  agent = {};
}

// Waits until fd is readable, the agent has exited or the deadline has passed.
bool readableBefore(int fd, pid_t agent, Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) return true;
    if (::waitpid(agent, nullptr, WNOHANG) != 0) return false;
  }
  return false;
}

// Starts the agent in session mode as the daemon does, with its IPC socket (and so its capture
// socket) in a folder of its own, and waits for its ready line: the template's policy is in
// place by then. Sets why when it could not.
AgentProcess startAgent(const std::string& exe, const std::filesystem::path& dir,
                        const std::string& name, const std::string& templateId,
                        const std::string& backend, std::string& why,
                        const std::vector<std::string>& extraEnv = {}) {
  const auto home = dir / name;
  std::filesystem::create_directories(home);
  AgentProcess agent;
  const auto ipcPath = home / "twk-daemon-ipc.sock";
  agent.listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, ipcPath.c_str(), sizeof addr.sun_path - 1);
  if (::bind(agent.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(agent.listenFd, 1) != 0) {
    why = "cannot listen on " + ipcPath.string();
    stopAgent(agent);
    return agent;
  }
  agent.port = freePort();
  agent.transparentPort = freePort();
  std::vector<std::string> args = {exe,
                                   "--mode",
                                   "local",
                                   "--listen-port",
                                   std::to_string(agent.port),
                                   "--set",
                                   "flow_detail=0",
                                   "--set",
                                   "http3=false",
                                   "--ignore-hosts",
                                   R"(api\.bench\.test$)",
                                   "--showhost",
                                   "--set",
                                   "confdir=" + (dir / "certs").string(),
                                   "--set",
                                   "tls_version_client_min=TLS1_2",
                                   "--set",
                                   "tls_version_server_min=TLS1_2",
                                   "--ignore-hosts",
                                   R"((?i)^(.+\.)?vendor\.test(:\d+)?$)",
                                   "--ignore-hosts",
                                   R"(^(localhost|127\.0\.0\.1|\[::1\])$)"};
  std::vector<std::string> env = {
      "TWKTOKEN=bench", "FOCUS_SESSION_ID=" + templateId, "TWK_IPC_SOCK=" + ipcPath.string(),
      "TWK_API_BASE_URL=" + backend, "TWK_SESSION_BASE_URL=" + backend,
      "TWK_AGENT_RESOLVE=upstream.test=127.0.0.1,*.w.test=127.0.0.1",
      "TWK_AGENT_UPSTREAM_CA_FILE=" + (dir / "upstream-ca.pem").string(),
      // Not the default port, which a running session's agent holds.
      "TWK_AGENT_TRANSPARENT_PORT=" + std::to_string(agent.transparentPort)};
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argp, envp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  agent.pid = ::fork();
  if (agent.pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  const auto deadline = Clock::now() + 60s;
  char ready[64] = {};
  if (!readableBefore(agent.listenFd, agent.pid, deadline) ||
      (agent.daemonSide = ::accept(agent.listenFd, nullptr, nullptr)) < 0 ||
      !readableBefore(agent.daemonSide, agent.pid, deadline) ||
      ::recv(agent.daemonSide, ready, sizeof ready - 1, 0) <= 0 ||
      std::string_view(ready).find("ready") == std::string_view::npos) {
    why = "the agent " + name + " did not get ready";
    stopAgent(agent);
    return agent;
  }
  std::this_thread::sleep_for(300ms);  // let the session start settle before measuring
  return agent;
}

void usage() {
  std::fprintf(stderr,
               "usage: agent_bench [--phase SECONDS] [--repetitions N] [--quick] "
               "[--only PART,...]\n"
               "  --phase        length of each timed phase (default 5)\n"
               "  --repetitions  runs of each side of a row, interleaved (default 3)\n"
               "  --quick        a smoke run: 0.5 s phases and 500 idle connections\n"
               "  --only         rows whose titles contain one of the parts\n");
}

bool parseCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (flag == "--quick") {
      options.phase = 500ms;
      options.idleFirst = 100;
      options.idleConnections = 500;
    } else if (flag == "--phase" && value) {
      const double seconds = std::atof(value);
      if (!(seconds > 0 && seconds <= 600)) return false;
      options.phase =
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      ++i;
    } else if (flag == "--repetitions" && value) {
      options.repetitions = std::atoi(value);
      if (options.repetitions < 1 || options.repetitions > 100) return false;
      ++i;
    } else if (flag == "--only" && value) {
      std::stringstream parts(value);
      for (std::string part; std::getline(parts, part, ',');)
        if (!part.empty()) options.only.push_back(part);
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// Resident memory around a burst of idle connections that then close, measured against the
// agent's size before the row's first burst: what it does not give back shows in every later
// repetition. open adds connections until n are open and returns how many are; close drops them
// and gives the agent a moment to see it.
Sample idleBurst(pid_t agent, long& before, const std::function<std::size_t(std::size_t)>& open,
                 const std::function<void()>& close) {
  const long start = rssKiB(agent);
  if (before < 0) before = start;
  const std::size_t first = open(static_cast<std::size_t>(options.idleFirst));
  std::this_thread::sleep_for(200ms);
  const long rssFirst = rssKiB(agent);
  const std::size_t all = open(static_cast<std::size_t>(options.idleConnections));
  std::this_thread::sleep_for(200ms);
  const long rssAll = rssKiB(agent);
  close();
  const long rssClosed = rssKiB(agent);
  auto perConnection = [&](long rss, std::size_t n) {
    return n > 0 ? static_cast<double>(rss - start) / static_cast<double>(n) : 0.0;
  };
  if (all < static_cast<std::size_t>(options.idleConnections)) return {{}, -1, 1};
  return {{static_cast<double>(rssClosed) / static_cast<double>(before),
           perConnection(rssFirst, first), perConnection(rssAll, all),
           static_cast<double>(rssAll) / 1024, static_cast<double>(rssClosed) / 1024},
          -1,
          0};
}

}  // namespace

int main(int argc, char** argv) {
  if (!parseCommandLine(argc, argv)) {
    usage();
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);

  // Before any thread: the namespace is the process's only while it has one.
  std::string noTransparent = enterOwnNetwork();
  const std::string loadAtStart = loadAverage();

  char tmpl[] = "/tmp/twk-agent-bench-XXXXXX";
  std::filesystem::path dir = ::mkdtemp(tmpl);

  // Leaf minting, in process: the same code the agent runs for a host seen the first time.
  twk::agent::RootCa root = twk::agent::loadOrCreateRootCa(dir / "certs");
  auto leafKey = twk::agent::generateP256Key();
  auto mintStart = Clock::now();
  for (int i = 0; i < kMintSamples; ++i) {
    twk::agent::mintLeafCertificate(root, leafKey.get(),
                                    "host" + std::to_string(i) + ".bench.test");
  }
  double mintUs =
      std::chrono::duration<double, std::micro>(Clock::now() - mintStart).count() / kMintSamples;
  twk::agent::LeafCache cache(root, TLS1_2_VERSION, kMintSamples * 2);
  auto ctxStart = Clock::now();
  for (int i = 0; i < kMintSamples; ++i)
    cache.contextFor("ctx" + std::to_string(i) + ".bench.test");
  double ctxUs =
      std::chrono::duration<double, std::micro>(Clock::now() - ctxStart).count() / kMintSamples;

  // Upstream CA and identity.
  twk::agent::RootCa upstreamCa;
  upstreamCa.key = twk::agent::generateP256Key();
  upstreamCa.cert = twk::agent::makeRootCertificate(upstreamCa.key.get());
  auto upstreamKey = twk::agent::generateP256Key();
  auto upstreamCert =
      twk::agent::mintLeafCertificate(upstreamCa, upstreamKey.get(), "upstream.test");
  std::ofstream(dir / "upstream-ca.pem") << twk::agent::certificateToPem(upstreamCa.cert.get());

  // The TLS upstream is nginx with 8 workers where it is installed (TWK_BENCH_NGINX names
  // another binary); otherwise this process serves it too.
  Nginx nginx;
  if (const auto nginxPath = findNginx(); !nginxPath.empty())
    nginx = startNginx(nginxPath, dir, upstreamCa, upstreamKey.get(), upstreamCert.get());

  ssl::context serverTls(ssl::context::tls_server);
  SSL_CTX_use_certificate(serverTls.native_handle(), upstreamCert.get());
  SSL_CTX_use_PrivateKey(serverTls.native_handle(), upstreamKey.get());
  // Without nginx the cold names get leaves of the upstream CA, minted before measuring so
  // that only the agent's first sight of a name is counted.
  twk::agent::LeafCache upstreamLeaves(upstreamCa, TLS1_2_VERSION,
                                       static_cast<std::size_t>(coldNameCount()));
  // The agent's leaves offer h2, which this upstream does not speak.
  for (int i = 0; nginx.pid <= 0 && i < coldNameCount(); ++i)
    SSL_CTX_set_alpn_select_cb(upstreamLeaves.contextFor(coldName(i)).get(), selectHttp11Only,
                               nullptr);
  SSL_CTX_set_tlsext_servername_arg(serverTls.native_handle(), &upstreamLeaves);
  SSL_CTX_set_tlsext_servername_callback(
      serverTls.native_handle(), +[](SSL* ssl, int*, void* arg) {
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        if (name && std::string_view(name).ends_with(".w.test")) {
          auto leaf = static_cast<twk::agent::LeafCache*>(arg)->contextFor(name);
          if (leaf) SSL_set_SSL_CTX(ssl, leaf.get());
        }
        return SSL_TLSEXT_ERR_OK;
      });

  templates[kTemplateId] = templateJson(kTemplateId, kSmallBlockList);
  templates[kLargeTemplateId] = templateJson(kLargeTemplateId, kLargeBlockList);

  net::io_context upstreamIoc(kThreads);
  tcp::acceptor plainAcceptor(upstreamIoc, {net::ip::make_address("127.0.0.1"), 0});
  tcp::acceptor tlsAcceptor(upstreamIoc, {net::ip::make_address("127.0.0.1"), 0});
  const unsigned short plainPort = plainAcceptor.local_endpoint().port();
  const unsigned short tlsPort = nginx.pid > 0 ? nginx.port : tlsAcceptor.local_endpoint().port();
  net::co_spawn(upstreamIoc, acceptUpstream(plainAcceptor, nullptr), net::detached);
  net::co_spawn(upstreamIoc, acceptUpstream(tlsAcceptor, &serverTls), net::detached);
  std::vector<std::thread> upstreamThreads;
  for (int i = 0; i < kThreads; ++i) upstreamThreads.emplace_back([&] { upstreamIoc.run(); });

  // The h2 upstream, on contexts of its own. Their threads are detached: the pool lives until
  // the process ends.
  ssl::context h2ServerTls(ssl::context::tls_server);
  SSL_CTX_use_certificate(h2ServerTls.native_handle(), upstreamCert.get());
  SSL_CTX_use_PrivateKey(h2ServerTls.native_handle(), upstreamKey.get());
  SSL_CTX_set_alpn_select_cb(h2ServerTls.native_handle(), selectH2Only, nullptr);
  auto* h2Pool = new twk::agent::EnginePool(kThreads);
  twk::agent::IdleConnections h2Idle;
  tcp::acceptor h2Acceptor(h2Pool->at(0), {net::ip::make_address("127.0.0.1"), 0});
  const unsigned short h2Port = nginx.pid > 0 ? nginx.h2Port : h2Acceptor.local_endpoint().port();
  net::co_spawn(h2Pool->at(0), acceptH2Upstream(h2Acceptor, *h2Pool, h2ServerTls, h2Idle),
                net::detached);
  h2Pool->start();

  auto cleanUp = [&] {
    stopNginx(nginx);
    upstreamIoc.stop();
    for (auto& t : upstreamThreads) t.join();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  };

  // The agent in session mode, with a 10-entry always-block list.
  const std::string exe = agentPath(argv[0]);
  const std::string backend = "http://127.0.0.1:" + std::to_string(plainPort);
  std::string why;
  AgentProcess agent = startAgent(exe, dir, "agent", kTemplateId, backend, why);
  if (agent.pid <= 0) {
    std::fprintf(stderr, "%s\n", why.c_str());
    cleanUp();
    return 1;
  }

  ssl::context clientTls(ssl::context::tls_client);
  clientTls.load_verify_file((dir / "upstream-ca.pem").string());
  clientTls.load_verify_file((dir / "certs" / "Tarnwick-ca-cert.pem").string());
  clientTls.set_verify_mode(ssl::verify_peer);

  const unsigned short agentPort = agent.port;
  const Target directPlain{false, false, agentPort, plainPort};
  const Target agentPlain{true, false, agentPort, plainPort};
  const Target directTls{false, true, agentPort, tlsPort};
  const Target agentTls{true, true, agentPort, tlsPort};
  const Target directH2{false, true, agentPort, h2Port};
  const Target agentH2{true, true, agentPort, h2Port};
  const pid_t pid = agent.pid;

  std::printf(
      "\nTarnwick agent benchmark (loopback, %d client threads, %d connections unless said, "
      "%.1f s phases, %d interleaved repetitions per side; TLS upstream: %s)\n"
      "load at start: %s\n"
      "each side: median [min-max]; ratio: agent / direct (medians); cores: the agent's CPU "
      "during its side\n\n",
      kThreads, kConnections, std::chrono::duration<double>(options.phase).count(),
      options.repetitions, nginx.pid > 0 ? "nginx, 8 workers" : "in process", loadAtStart.c_str());
  std::printf("%-56s %22s %22s %-6s %6s %5s\n", "row", "direct", "agent", "unit", "ratio", "cores");

  auto timed = [&](Target t, int connections, bool newEach) {
    return [&clientTls, t, connections, newEach](int) {
      return rate(runPhase(clientTls, t, connections, newEach, false));
    };
  };
  auto timedH2 = [&](Target t, bool newEach) {
    return [&clientTls, t, newEach](int) {
      return rate(runPhase(clientTls, t, kConnections, newEach, false, false, true));
    };
  };
  auto backToBack = [&](Target t) {
    return [&clientTls, t](int) { return latency(runPhase(clientTls, t, 1, false, true)); };
  };
  const std::vector<Figure> perSecond = {{"", "req/s"}};
  const std::vector<Figure> connectionsPerSecond = {{"", "conn/s"}};
  const std::vector<Figure> megabytes = {{"", "MB/s"}};
  const std::vector<Figure> percentiles = {{"p50", "us", true}, {"p99", "us", true}};

  runRow({"HTTPS keep-alive 1 KB (intercepted)", perSecond, timed(directTls, kConnections, false),
          timed(agentTls, kConnections, false), -1, pid});
  runRow({"plain HTTP keep-alive 1 KB", perSecond, timed(directPlain, kConnections, false),
          timed(agentPlain, kConnections, false), -1, pid});
  runRow({"new TLS connections, one host", connectionsPerSecond,
          timed(directTls, kConnections, true), timed(agentTls, kConnections, true), -1, pid});
  runRow(
      {"new TLS connections, 4000 cold names", connectionsPerSecond,
       [&](int) { return rate(runPhase(clientTls, directTls, kConnections, true, false, true)); },
       [&](int r) {
         return rate(runPhase(clientTls, agentTls, kConnections, true, false, true, false,
                              (r + 1) * kColdNames));
       },
       -1, pid});
  runRow({"one HTTPS connection back to back", percentiles, backToBack(directTls),
          backToBack(agentTls), -1, pid});
  runRow({"one plain HTTP connection back to back", percentiles, backToBack(directPlain),
          backToBack(agentPlain), -1, pid});
  runRow({"HTTPS download of 100 MB (h1, 1 connection)", megabytes,
          [&](int) { return throughput(downloadOnce(clientTls, directTls, pid)); },
          [&](int) { return throughput(downloadOnce(clientTls, agentTls, pid)); }, -1, pid});
  runRow({"h2 keep-alive 1 KB", perSecond, timedH2(directH2, false), timedH2(agentH2, false), -1,
          pid});
  runRow({"h2 new connections", connectionsPerSecond, timedH2(directH2, true),
          timedH2(agentH2, true), -1, pid});
  // The in-process h2 upstream answers every stream with 1 KB: nginx serves the download.
  if (nginx.pid > 0) {
    runRow({"h2 download of 100 MB (1 connection)", megabytes,
            [&](int) { return throughput(downloadOnceH2(clientTls, directH2, pid)); },
            [&](int) { return throughput(downloadOnceH2(clientTls, agentH2, pid)); }, -1, pid});
  } else {
    skipRow("h2 download of 100 MB (1 connection)",
            "needs nginx (apt-get install nginx-light, or TWK_BENCH_NGINX)");
  }

  // A real browser, cold each time: the page's own load time, direct and through the agent.
  const std::string pageRow = "Chromium, a page of 100 images";
  if (selected(pageRow)) {
    std::optional<Browser> browser;
    if (nginx.pid <= 0) {
      why = "needs nginx (apt-get install nginx-light, or TWK_BENCH_NGINX)";
    } else {
      browser = prepareBrowser(dir, why);
    }
    if (browser) {
      const std::vector<std::string> direct = {"--host-resolver-rules=MAP upstream.test 127.0.0.1"};
      const std::vector<std::string> proxied = {"--proxy-server=http://127.0.0.1:" +
                                                std::to_string(agentPort)};
      const std::vector<Figure> loadTime = {{"", "ms", true}};
      for (const auto& [kind, port] : {std::pair{"h2 site", h2Port}, {"HTTP/1.1 site", tlsPort}}) {
        const std::string url = "https://upstream.test:" + std::to_string(port) + "/page";
        runRow({pageRow + " (" + kind + ")", loadTime,
                [&](int) { return pageLoads(*browser, url, direct); },
                [&](int) { return pageLoads(*browser, url, proxied); }, -1, pid, false});
      }
    } else {
      skipRow(pageRow, why);
    }
  }

  // Resident memory with many idle intercepted keep-alive connections, and after they close.
  const std::string idleCount = std::to_string(options.idleConnections);
  const std::vector<Figure> idleFigures = {
      {"RSS closed / before", "x"},
      {"per connection, first " + std::to_string(options.idleFirst), "KiB"},
      {"per connection, all " + idleCount, "KiB"},
      {"RSS, all open", "MiB"},
      {"RSS, closed", "MiB"}};
  // Each burst is read against the agent's size before the row's first one.
  auto idleRow = [&](const std::string& kind, const std::function<std::size_t(std::size_t)>& open,
                     const std::function<void()>& close) {
    long before = -1;
    runRow({idleCount + " idle " + kind, idleFigures, nullptr,
            [&](int) { return idleBurst(pid, before, open, close); }, -1, pid, false});
  };
  {
    net::io_context idleIoc;
    std::vector<std::unique_ptr<TlsStream>> idle;
    idleRow(
        "intercepted",
        [&](std::size_t n) {
          openIdleConnections(idleIoc, clientTls, agentTls, idle, n);
          return idle.size();
        },
        [&] {
          idle.clear();
          std::this_thread::sleep_for(kSettleAfterClose);
        });
  }
  {
    net::io_context h2Ioc;
    std::vector<std::shared_ptr<h2::ClientSession>> sessions;
    idleRow(
        "h2",
        [&](std::size_t n) {
          openIdleH2(h2Ioc, clientTls, agentH2, sessions, n);
          h2Ioc.run_for(200ms);
          return sessions.size();
        },
        [&] {
          for (auto& session : sessions) session->goAway();
          sessions.clear();
          // The sessions end once their GOAWAY is out and the agent has closed.
          h2Ioc.run_for(kSettleAfterClose);
        });
  }

  // The same agent against one whose always-block list has 100,000 entries.
  const std::string large = "100,000 block entries vs 10";
  if (selected(large + ": HTTPS keep-alive 1 KB") || selected(large + ": HTTPS back to back")) {
    AgentProcess big = startAgent(exe, dir, "agent-large", kLargeTemplateId, backend, why);
    if (big.pid > 0) {
      std::printf(
          "(next two rows: \"direct\" is the agent with 10 entries, \"agent\" the one "
          "with 100,000)\n");
      Target bigTls = agentTls;
      bigTls.agentPort = big.port;
      runRow({large + ": HTTPS keep-alive 1 KB", perSecond, timed(agentTls, kConnections, false),
              timed(bigTls, kConnections, false), pid, big.pid});
      runRow({large + ": HTTPS back to back", percentiles, backToBack(agentTls), backToBack(bigTls),
              pid, big.pid});
      stopAgent(big);
    } else {
      skipRow(large, why);
    }
  }

  // What the agent does within 4 cores: 4 threads serve connections, and one more accepts them.
  const std::string fourCores = "HTTPS keep-alive 1 KB, 4 serving threads";
  if (selected(fourCores)) {
    AgentProcess four = startAgent(exe, dir, "agent-four", kTemplateId, backend, why,
                                   {std::string(twk::common::kEnvAgentEngineThreads) + "=5"});
    if (four.pid > 0) {
      Target fourTls = agentTls;
      fourTls.agentPort = four.port;
      runRow({fourCores, perSecond, timed(directTls, kConnections, false),
              timed(fourTls, kConnections, false), -1, four.pid});
      stopAgent(four);
    } else {
      skipRow(fourCores, why);
    }
  }

  // Redirected to the transparent listener: upstream.test is intercepted (a path of it is
  // blocked), a cold name is spliced (its certificate covers nothing blocked).
  if (noTransparent.empty()) noTransparent = redirectMarked(dir, {tlsPort}, agent.transparentPort);
  if (noTransparent.empty()) {
    Target transparentTls = directTls;
    transparentTls.mark = kRedirectedMark;
    Target spliced = transparentTls;
    spliced.host = coldName(0);
    Target directSpliced = directTls;
    directSpliced.host = coldName(0);
    runRow({"transparent: HTTPS keep-alive 1 KB", perSecond, timed(directTls, kConnections, false),
            timed(transparentTls, kConnections, false), -1, pid});
    runRow({"transparent: new TLS connections", connectionsPerSecond,
            timed(directTls, kConnections, true), timed(transparentTls, kConnections, true), -1,
            pid});
    runRow({"transparent: download of 100 MB", megabytes,
            [&](int) { return throughput(downloadOnce(clientTls, directTls, pid)); },
            [&](int) { return throughput(downloadOnce(clientTls, transparentTls, pid)); }, -1,
            pid});
    runRow({"transparent, spliced: keep-alive 1 KB", perSecond,
            timed(directSpliced, kConnections, false), timed(spliced, kConnections, false), -1,
            pid});
    runRow({"transparent, spliced: download of 100 MB", megabytes,
            [&](int) { return throughput(downloadOnce(clientTls, directSpliced, pid)); },
            [&](int) { return throughput(downloadOnce(clientTls, spliced, pid)); }, -1, pid});
  } else {
    skipRow("transparent: all rows", noTransparent);
  }

  if (selected("leaf")) {
    std::printf("%-56s %22s %22.1f %-6s\n", "leaf certificate mint (in process)", "-", mintUs,
                "us");
    std::printf("%-56s %22s %22.1f %-6s\n", "leaf mint + server context (in process)", "-", ctxUs,
                "us");
  }
  std::printf("\nfailed requests: %ld\nload at end: %s\n", totalFailures, loadAverage().c_str());

  stopAgent(agent);
  cleanUp();
  return 0;
}
