// The transparent listener as the redirector uses it, inside a network namespace of the test's
// own (in_network_namespace.sh): sites on documentation addresses of that namespace, an
// nftables rule set of the test's that sends uid 65534's web connections to the agent as the
// daemon's does, the real agent in session mode, and clients run as that user. The test's own
// sockets are redirected by a mark of theirs, since the test runs as root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>

#include <openssl/ssl.h>

#include "twk/common/capture_contract.h"
#include "twk/testing/programs.h"

#include "proxy/transparent/client_hello.h"
#include "support/agent_fixture.h"
#include "support/h2_test_client.h"
#include "support/h2_test_server.h"

namespace twk::agent::test {
namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr unsigned short kTransparentPort = 18081;
constexpr unsigned kRedirectedMark = 0x2a;   // the test's own sockets that the rules redirect
constexpr unsigned kToProxyPortMark = 0x2b;  // redirected from loopback at the agent's proxy port
constexpr auto kIdleTimeout = 3s;            // the agent's wait for a first byte, for the test

std::optional<std::string> namespaceUnavailable() {
  const char* inside = std::getenv("TWK_NETNS");
  if (inside && std::string(inside) == "1") return std::nullopt;
  const char* why = std::getenv("TWK_NETNS_UNAVAILABLE");
  return std::string("transparent listener tests skipped: ") +
         (why ? why : "not run through in_network_namespace.sh");
}

std::string tool(const std::string& name) {
  const std::string path = twk::testing::installedProgram(name);
  return path.empty() ? name : path;
}

// What runs as the redirected user.
std::vector<std::string> asNobody(std::vector<std::string> argv) {
  std::vector<std::string> out = {tool("setpriv"), "--reuid=65534", "--regid=65534",
                                  "--clear-groups", "--"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

struct Fetched {
  int exitCode = -1;
  std::string status;
  std::string body;
  std::string err;
};

// curl as the redirected user, straight to the site's address as the name resolves.
Fetched curlAsNobody(std::vector<std::string> args) {
  std::vector<std::string> argv = {"/usr/bin/curl", "-q", "-sS", "--max-time", "20"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"-w", "\n%{http_code}"});
  const auto r = runProcess(asNobody(argv), 40s);
  Fetched f{r.exitCode, "", r.out, r.err};
  if (const auto lf = r.out.rfind('\n'); lf != std::string::npos) {
    f.status = r.out.substr(lf + 1);
    f.body = r.out.substr(0, lf);
  }
  return f;
}

// A program with a trust store of its own: Python's ssl module with one CA file.
constexpr char kPythonClient[] = R"(
import socket, ssl, sys
name, address, port, cafile, path = sys.argv[1:6]
ctx = ssl.create_default_context(cafile=cafile)
try:
    with socket.create_connection((address, int(port)), timeout=20) as raw:
        with ctx.wrap_socket(raw, server_hostname=name) as tls:
            tls.sendall(f"GET {path} HTTP/1.1\r\nHost: {name}\r\nConnection: close\r\n\r\n".encode())
            data = b""
            while chunk := tls.recv(65536):
                data += chunk
    print(data.decode(errors="replace"))
except ssl.SSLCertVerificationError as e:
    print("UNTRUSTED", e.verify_message)
except Exception as e:
    print("FAILED", type(e).__name__, e)
)";

std::string pythonAsNobody(const std::string& name, const std::string& address,
                           const fs::path& caFile, const std::string& path = "/hello") {
  return runProcess(asNobody({"/usr/bin/python3", "-I", "-c", kPythonClient, name, address, "443",
                              caFile.string(), path}),
                    40s)
      .out;
}

// A socket of the test's own that the rules redirect like the user's.
int connectMarked(const std::string& address, unsigned short port,
                  unsigned mark = kRedirectedMark) {
  const tcp::endpoint ep(net::ip::make_address(address), port);
  const int fd = ::socket(ep.protocol().family(), SOCK_STREAM, 0);
  ::setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, ep.data(), static_cast<socklen_t>(ep.size())) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

enum class Peer { Closed, Answered, StillOpen };

// How the agent dealt with what was sent: closed without a byte, answered, or neither in time.
Peer outcome(int fd, std::chrono::milliseconds timeout = 20s) {
  pollfd p{fd, POLLIN, 0};
  Peer result = Peer::StillOpen;
  if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1) {
    char byte;
    result = ::recv(fd, &byte, 1, 0) > 0 ? Peer::Answered : Peer::Closed;
  }
  ::close(fd);
  return result;
}

// The record bodies of TLS records, joined.
std::string recordBodies(const std::string& records) {
  std::string out;
  for (std::size_t at = 0; at + 5 <= records.size();) {
    const std::size_t n = static_cast<unsigned char>(records[at + 3]) << 8 |
                          static_cast<unsigned char>(records[at + 4]);
    out += records.substr(at + 5, n);
    at += 5 + n;
  }
  return out;
}

std::string asRecords(const std::string& message, std::size_t size) {
  std::string out;
  for (std::size_t at = 0; at < message.size(); at += size) {
    const std::string piece = message.substr(at, size);
    out += std::string("\x16\x03\x01", 3) + static_cast<char>(piece.size() >> 8) +
           static_cast<char>(piece.size() & 0xff) + piece;
  }
  return out;
}

int addPadding(SSL*, unsigned, const unsigned char** out, std::size_t* length, int*, void* arg) {
  const auto* padding = static_cast<const std::string*>(arg);
  *out = reinterpret_cast<const unsigned char*>(padding->data());
  *length = padding->size();
  return 1;
}

// A TLS client on memory BIOs, so the test decides how its ClientHello goes out: padded by an
// extension of its own (of the given type) to a chosen size and cut into records of
// recordSize bytes, each sent on its own. It sends one GET and returns what came back: the
// answer's text, or HANDSHAKE FAILED, CLOSED (before the handshake ended) or TIMED OUT.
class ShapedTlsClient {
 public:
  static constexpr unsigned kPaddingType = 0xfde8;  // no TLS extension

  ShapedTlsClient(const std::string& name, const fs::path& trust, std::size_t padding,
                  unsigned extensionType = kPaddingType)
      : padding_(padding, 'p') {
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(ctx_, trust.c_str(), nullptr);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_add_client_custom_ext(ctx_, extensionType, addPadding, nullptr, &padding_, nullptr,
                                  nullptr);
    ssl_ = SSL_new(ctx_);
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl_, in_, out_);
    SSL_set_tlsext_host_name(ssl_, name.c_str());
    SSL_set1_host(ssl_, name.c_str());
    SSL_set_connect_state(ssl_);
    SSL_do_handshake(ssl_);
    hello_ = recordBodies(drain());
  }
  ~ShapedTlsClient() {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
  }

  // The ClientHello message's size, handshake header included.
  std::size_t helloSize() const { return hello_.size(); }

  std::string fetch(int fd, const std::string& host, const std::string& path,
                    std::size_t recordSize) {
    for (std::size_t at = 0; at < hello_.size(); at += recordSize)
      sendAll(fd, asRecords(hello_.substr(at, recordSize), recordSize));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool requested = false;
    std::string answer;
    for (;;) {
      const int r = SSL_do_handshake(ssl_);
      if (r == 1 && !requested) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host +
                                    "\r\nAccept: text/html\r\nConnection: close\r\n\r\n";
        SSL_write(ssl_, request.data(), static_cast<int>(request.size()));
        requested = true;
      }
      if (r != 1 && SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ) {
        answer = "HANDSHAKE FAILED";
        break;
      }
      char buf[16384];
      int n;
      while (requested && (n = SSL_read(ssl_, buf, sizeof buf)) > 0)
        answer.append(buf, static_cast<std::size_t>(n));
      sendAll(fd, drain());
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) {
        answer += "TIMED OUT";
        break;
      }
      const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
      if (got <= 0) {
        if (!requested) answer = "CLOSED";
        break;
      }
      BIO_write(in_, buf, static_cast<int>(got));
    }
    ::close(fd);
    return answer;
  }

 private:
  std::string drain() {
    std::string bytes;
    char buf[16384];
    int n;
    while ((n = BIO_read(out_, buf, sizeof buf)) > 0)
      bytes.append(buf, static_cast<std::size_t>(n));
    return bytes;
  }

  std::string padding_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* in_ = nullptr;
  BIO* out_ = nullptr;
  std::string hello_;
};

// A ClientHello message padded to exactly `size` bytes.
std::unique_ptr<ShapedTlsClient> helloOfSize(const std::string& name, const fs::path& trust,
                                             std::size_t size) {
  const std::size_t bare = ShapedTlsClient(name, trust, 0).helloSize();
  return std::make_unique<ShapedTlsClient>(name, trust, size - bare);
}

// The redirector's rules as the daemon's work, for uid 65534 and the test's own marked
// sockets, plus a guard: the agent runs as root here, so its way out is only open when marked.
std::string rules(unsigned short proxyPort) {
  std::string text = R"(table inet twk_test {
  counter marked {}
  counter unmarked {}
  chain to_agent {
    type nat hook output priority -100; policy accept;
    meta mark @AGENT@ counter name "marked" return
    meta mark @TO_PROXY@ tcp dport @PROXY_PORT@ redirect to :@PORT@
    ip daddr 127.0.0.0/8 return
    ip6 daddr ::1 return
    meta skuid 65534 tcp dport { 80, 443 } redirect to :@PORT@
    meta mark @REDIRECTED@ tcp dport { 80, 443 } redirect to :@PORT@
  }
  chain mark_guard {
    type filter hook output priority filter; policy accept;
    meta mark @AGENT@ accept
    meta skuid 0 meta mark != @REDIRECTED@ ct state new ip daddr 192.0.2.0/24 tcp dport { 80, 443 } counter name "unmarked" reject with tcp reset
    meta skuid 0 meta mark != @REDIRECTED@ ct state new ip6 daddr 2001:db8::/32 tcp dport { 80, 443 } counter name "unmarked" reject with tcp reset
  }
}
)";
  const std::vector<std::pair<std::string, unsigned>> values = {
      {"@AGENT@", common::kAgentUpstreamMark},
      {"@REDIRECTED@", kRedirectedMark},
      {"@TO_PROXY@", kToProxyPortMark},
      {"@PROXY_PORT@", proxyPort},
      {"@PORT@", kTransparentPort}};
  for (const auto& [name, value] : values) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
      text.replace(at, name.size(), std::to_string(value));
  }
  return text;
}

// Sites of the namespace, the agent, the rules and the files the redirected user reads.
struct World {
  World()
      : session([] {
          AgentSession::Config c;
          c.extraEnv[common::kEnvAgentTransparentPort] = std::to_string(kTransparentPort);
          // Were the agent to look names up itself, these would lead nowhere.
          c.extraEnv["TWK_AGENT_RESOLVE"] =
              "allowed.test=127.0.0.1,shared.test=127.0.0.1,blocked.test=127.0.0.1";
          c.extraEnv["TWK_AGENT_CLIENT_IDLE_TIMEOUT_MS"] = std::to_string(
              std::chrono::duration_cast<std::chrono::milliseconds>(kIdleTimeout).count());
          return c;
        }()) {
    const auto& ca = session.upstreamCa();
    allowed = std::make_unique<TestHttpServer>(
        upstreamSite, ca.issueServer({"allowed.test", "www.allowed.test"}),
        tcp::endpoint(net::ip::make_address("192.0.2.11"), 443));
    plain = std::make_unique<TestHttpServer>(
        upstreamSite, std::nullopt, tcp::endpoint(net::ip::make_address("192.0.2.11"), 80));
    blocked = std::make_unique<TestHttpServer>(
        upstreamSite, ca.issueServer({"blocked.test", "www.blocked.test"}),
        tcp::endpoint(net::ip::make_address("192.0.2.12"), 443));
    // One certificate for an allowed and a blocked site, as a CDN's may be.
    shared = std::make_unique<TestH2Server>(
        upstreamSite, ca.issueServer({"shared.test", "blocked.test"}),
        tcp::endpoint(net::ip::make_address("192.0.2.13"), 443));
    ignored = std::make_unique<TestHttpServer>(
        upstreamSite, ca.issueServer({"ignored.test", "blocked.test"}),
        tcp::endpoint(net::ip::make_address("192.0.2.14"), 443));
    allowed6 =
        std::make_unique<TestHttpServer>(upstreamSite, ca.issueServer({"allowed.test"}),
                                         tcp::endpoint(net::ip::make_address("2001:db8::11"), 443));
    session.start();

    // The redirected user reads these; the session's own folder is root's alone.
    ::chmod(files.path().c_str(), 0755);
    writeText(ourRoot(), readText(session.rootCertPath()));
    writeText(siteCa(), ca.certPem());
    writeText(browserTrust(), readText(session.rootCertPath()) + ca.certPem());
    for (const auto& f : {ourRoot(), siteCa(), browserTrust()}) ::chmod(f.c_str(), 0644);

    writeText(files.path() / "rules.nft", rules(session.proxyPort()));
    const auto r = runProcess({tool("nft"), "-f", (files.path() / "rules.nft").string()}, 20s);
    if (r.exitCode != 0) throw std::runtime_error("nft refused the rules: " + r.err);
  }

  fs::path ourRoot() const { return files.path() / "our-root.pem"; }
  fs::path siteCa() const { return files.path() / "site-ca.pem"; }
  // Our root beside the sites' CA, as a browser with our root installed trusts.
  fs::path browserTrust() const { return files.path() / "browser.pem"; }

  // Packets of new connections the named counter saw.
  long counted(const std::string& counter) const {
    const auto r = runProcess({tool("nft"), "list", "counter", "inet", "twk_test", counter}, 20s);
    std::smatch m;
    return std::regex_search(r.out, m, std::regex("packets (\\d+)")) ? std::stol(m[1]) : -1;
  }

  TempDir files;
  AgentSession session;
  std::unique_ptr<TestHttpServer> allowed, plain, blocked, ignored, allowed6;
  std::unique_ptr<TestH2Server> shared;
};

class TransparentListener : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (namespaceUnavailable()) return;
    try {
      world_ = new World;
    } catch (const std::exception& e) {
      problem_ = e.what();
    }
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }

  void SetUp() override {
    if (const auto why = namespaceUnavailable()) GTEST_SKIP() << *why;
    ASSERT_TRUE(world_) << problem_;
  }

  World& w() { return *world_; }

  // Whether the agent still serves: an allowed site loads through it.
  void expectStillServing() {
    const auto f = curlAsNobody({"--cacert", w().browserTrust().string(), "--resolve",
                                 "allowed.test:443:192.0.2.11", "https://allowed.test/hello"});
    EXPECT_EQ(f.status, "200") << f.err;
  }

  static World* world_;
  static std::string problem_;
};

World* TransparentListener::world_ = nullptr;
std::string TransparentListener::problem_;

TEST_F(TransparentListener, BlockedNamesGetTheBlockPageUnderOurRoot) {
  const auto blockedBefore = w().blocked->connectionsAccepted();
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"TLS", {"--resolve", "blocked.test:443:192.0.2.12", "https://blocked.test/"}},
      {"TLS over IPv6",
       {"--resolve", "www.blocked.test:443:[2001:db8::12]", "https://www.blocked.test/"}},
      {"HTTP/1.1 inside TLS",
       {"--http1.1", "--resolve", "blocked.test:443:192.0.2.12", "https://blocked.test/"}},
      {"plain HTTP, by its Host field",
       {"--resolve", "blocked.test:80:192.0.2.11", "http://blocked.test/"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--cacert", w().ourRoot().string(), "-H", "Accept: text/html"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto f = curlAsNobody(args);
    EXPECT_EQ(f.status, "403") << c.what << ": " << f.err;
    EXPECT_NE(f.body.find("Finish the"), std::string::npos) << c.what << ": " << f.body;
  }
  // Judged by name alone: the blocked site was never asked.
  EXPECT_EQ(w().blocked->connectionsAccepted(), blockedBefore);
}

TEST_F(TransparentListener, AllowedNamesLoadFromTheAddressTheClientChose) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"TLS",
       {"--resolve", "allowed.test:443:192.0.2.11", "https://allowed.test/hello"},
       "hello GET allowed.test"},
      {"TLS over IPv6",
       {"--resolve", "allowed.test:443:[2001:db8::11]", "https://allowed.test/hello"},
       "hello GET allowed.test"},
      {"plain HTTP",
       {"--resolve", "allowed.test:80:192.0.2.11", "http://allowed.test/hello"},
       "hello GET allowed.test"},
      {"plain HTTP to an address", {"http://192.0.2.11/hello"}, "hello GET 192.0.2.11"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--cacert", w().browserTrust().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto f = curlAsNobody(args);
    EXPECT_EQ(f.status, "200") << c.what << ": " << f.err;
    EXPECT_EQ(f.body, c.body) << c.what;
  }
}

TEST_F(TransparentListener, AProgramWithItsOwnTrustStoreReachesAllowedSitesOnly) {
  const auto blockedBefore = w().blocked->connectionsAccepted();
  // Spliced: the site's own certificate reaches the program.
  EXPECT_NE(
      pythonAsNobody("allowed.test", "192.0.2.11", w().siteCa()).find("hello GET allowed.test"),
      std::string::npos);
  EXPECT_NE(
      pythonAsNobody("allowed.test", "2001:db8::11", w().siteCa()).find("hello GET allowed.test"),
      std::string::npos);
  // Ignored hosts go through untouched whatever their certificate covers, as tunnels do.
  EXPECT_NE(
      pythonAsNobody("ignored.test", "192.0.2.14", w().siteCa()).find("hello GET ignored.test"),
      std::string::npos);
  // Blocked: only our leaf, which this program does not trust; the site itself never answers.
  const std::string blocked = pythonAsNobody("blocked.test", "192.0.2.12", w().siteCa());
  EXPECT_EQ(blocked.rfind("UNTRUSTED", 0), 0u) << blocked;
  EXPECT_EQ(w().blocked->connectionsAccepted(), blockedBefore);
}

TEST_F(TransparentListener, ACertificateCoveringABlockedNameIsNeverSpliced) {
  // The shared site's own certificate would let a browser send blocked.test over the
  // connection, so the program gets our leaf instead of it.
  const std::string spliced = pythonAsNobody("shared.test", "192.0.2.13", w().siteCa());
  EXPECT_EQ(spliced.rfind("UNTRUSTED", 0), 0u) << spliced;

  // A browser reusing its h2 connection to shared.test for blocked.test.
  const int fd = connectMarked("192.0.2.13", 443);
  ASSERT_GE(fd, 0);
  TestH2Client browser(fd, "shared.test", w().ourRoot());
  ASSERT_EQ(browser.protocol(), "h2");
  const auto allowed = browser.submit("GET", "shared.test", "/hello");
  const auto blocked = browser.submit("GET", "blocked.test", "/", {{"accept", "text/html"}});
  ASSERT_TRUE(browser.runUntil(
      [&] { return browser.response(allowed).ended && browser.response(blocked).ended; }, 20s));
  EXPECT_EQ(browser.response(allowed).status, 200u);
  EXPECT_EQ(browser.response(allowed).body, "hello GET shared.test");
  EXPECT_EQ(browser.response(blocked).status, 403u);
  EXPECT_NE(browser.response(blocked).body.find("Finish the"), std::string::npos);
  for (const auto& r : w().shared->requests())
    EXPECT_NE(std::string(r[boost::beast::http::field::host]), "blocked.test");
}

TEST_F(TransparentListener, HellosSplitOrLargeAreReadWhole) {
  struct Case {
    const char* what;
    const char* name;
    std::size_t size;  // 0: as OpenSSL makes it
    std::size_t recordSize;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"split over records of 7 bytes, intercepted", "blocked.test", 0, 7, "HTTP/1.1 403"},
      {"split over records of 7 bytes, spliced", "allowed.test", 0, 7, "hello GET allowed.test"},
      {"64 KiB over full records, intercepted", "blocked.test", transparent::kMaxClientHello, 16384,
       "HTTP/1.1 403"},
      {"64 KiB over records of 1000 bytes, spliced", "allowed.test", transparent::kMaxClientHello,
       1000, "hello GET allowed.test"},
  };
  for (const auto& c : cases) {
    auto client = c.size ? helloOfSize(c.name, w().browserTrust(), c.size)
                         : std::make_unique<ShapedTlsClient>(c.name, w().browserTrust(), 0);
    if (c.size) {
      ASSERT_EQ(client->helloSize(), c.size) << c.what;
    }
    const std::string address = std::string(c.name) == "allowed.test" ? "192.0.2.11" : "192.0.2.12";
    const int fd = connectMarked(address, 443);
    ASSERT_GE(fd, 0) << c.what;
    const std::string answer = client->fetch(fd, c.name, "/hello", c.recordSize);
    EXPECT_NE(answer.find(c.expected), std::string::npos) << c.what << ": " << answer;
  }
}

TEST_F(TransparentListener, AnEncryptedHelloIsNeverSpliced) {
  // The name it shows need not be the one it hides, however allowed the shown one is.
  constexpr unsigned kEncryptedClientHello = 0xfe0d;
  ShapedTlsClient program("allowed.test", w().siteCa(), 120, kEncryptedClientHello);
  const int fd = connectMarked("192.0.2.11", 443);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(program.fetch(fd, "allowed.test", "/hello", 16384), "HANDSHAKE FAILED");
  // Without it, the same program goes through.
  ShapedTlsClient plain("allowed.test", w().siteCa(), 120);
  const int again = connectMarked("192.0.2.11", 443);
  ASSERT_GE(again, 0);
  EXPECT_NE(plain.fetch(again, "allowed.test", "/hello", 16384).find("hello GET allowed.test"),
            std::string::npos);
}

TEST_F(TransparentListener, BadInputIsClosedAndTheAgentGoesOn) {
  // A handshake header whose length is past the largest hello: refused before the rest.
  const std::string tooLarge =
      std::string("\x16\x03\x01\x40\x00\x01\x01\x00\x01", 9) + std::string(16380, 'x');
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"garbage", std::string(300, '\xe7')},
      {"HTTP on the TLS port", "GET / HTTP/1.1\r\nHost: allowed.test\r\n\r\n"},
      {"a hello past 64 KiB", tooLarge},
      {"silence, until the head time-out", ""},
  };
  for (const auto& c : cases) {
    const int fd = connectMarked("192.0.2.11", 443);
    ASSERT_GE(fd, 0) << c.what;
    sendAll(fd, c.bytes);
    EXPECT_EQ(outcome(fd), Peer::Closed) << c.what;
  }
  // A hello one byte past the limit, cut as a client cuts it.
  auto client = helloOfSize("allowed.test", w().browserTrust(), transparent::kMaxClientHello + 1);
  const int fd = connectMarked("192.0.2.11", 443);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(client->fetch(fd, "allowed.test", "/hello", 16384), "CLOSED");
  expectStillServing();
}

TEST_F(TransparentListener, AConnectionBackToTheAgentIsRefused) {
  struct Case {
    const char* what;
    std::string address;
    unsigned short port;
    unsigned mark;
  };
  const std::vector<Case> cases = {
      {"straight to the transparent port", "127.0.0.1", kTransparentPort, 0},
      {"straight to it over IPv6", "::1", kTransparentPort, 0},
      {"redirected from the agent's proxy port", "127.0.0.1", w().session.proxyPort(),
       kToProxyPortMark},
  };
  for (const auto& c : cases) {
    const int fd = connectMarked(c.address, c.port, c.mark);
    ASSERT_GE(fd, 0) << c.what;
    ShapedTlsClient client("allowed.test", w().browserTrust(), 0);
    EXPECT_EQ(client.fetch(fd, "allowed.test", "/hello", 16384), "CLOSED") << c.what;
  }
  expectStillServing();
}

TEST_F(TransparentListener, TheAgentsOwnWayOutIsMarked) {
  // Fetches that go upstream (intercepted and spliced) went out marked; the rules would have
  // reset any unmarked one.
  expectStillServing();
  EXPECT_NE(pythonAsNobody("allowed.test", "192.0.2.11", w().siteCa()).find("hello GET"),
            std::string::npos);
  EXPECT_GT(w().counted("marked"), 0);
  EXPECT_EQ(w().counted("unmarked"), 0);
}

}  // namespace
}  // namespace twk::agent::test
