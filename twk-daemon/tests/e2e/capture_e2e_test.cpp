// The whole capture as a user lives it, in a network namespace of the test's
// own: sites on documentation addresses of that namespace, the development
// backend, the real daemon as root running the real agent and its nftables
// table, a START from a client of uid 65534, and then that user's programs
// (curl, Python, headless Chromium and Firefox ESR) with no proxy setting at
// all, each finding the sites' names in an /etc/hosts of the test's own.
#include "protocol/wire_protocol.h"
#include "support/daemon_harness.h"
#include "support/dev_backend.h"
#include "support/private_network.h"
#include "twk/common/capture_contract.h"
#include "twk/testing/headless_browsers.h"
#include "twk/testing/test_pki.h"

#include "support/h2_test_server.h"
#include "support/test_servers.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <map>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using agent::test::TestH2Server;
using agent::test::TestHttpServer;
using net::ip::tcp;
using test::kNobody;

constexpr char kBlockPageTitle[] = "Paused during your focus session";
constexpr auto kHeadTimeout = 3s;  // the agent's wait for a first byte, for the test

const char kHosts[] =
    "127.0.0.1 localhost\n"
    "192.0.2.11 allowed.test\n"
    "2001:db8::11 allowed6.test\n"
    "192.0.2.12 blocked.test\n"
    "192.0.2.13 shared.test\n";

// Runs argv with the test's /etc/hosts bound over the machine's, in a mount
// namespace of its own, as `user` when given.
std::vector<std::string> withHosts(const fs::path& hosts, std::vector<std::string> argv,
                                   bool asNobody = true) {
  if (asNobody) argv = test::asNobody(std::move(argv));
  argv.insert(argv.begin(),
              {test::findProgram("unshare"), "--mount", "--", test::findProgram("sh"), "-c",
               "mount --bind \"$0\" /etc/hosts && exec \"$@\"", hosts.string()});
  return argv;
}

// A program with a trust store of its own: Python's ssl module with one CA
// file, over HTTP/1.1, or over h2 with one stream for each authority given,
// all on the connection opened to the first.
constexpr char kPythonClient[] = R"(
import socket, ssl, sys
mode, name, cafile, *authorities = sys.argv[1:]
ctx = ssl.create_default_context(cafile=cafile)
if mode == "h2":
    ctx.set_alpn_protocols(["h2"])
try:
    with socket.create_connection((name, 443), timeout=20) as raw:
        with ctx.wrap_socket(raw, server_hostname=name) as tls:
            if mode == "http1":
                tls.sendall(f"GET /hello HTTP/1.1\r\nHost: {name}\r\nConnection: close\r\n\r\n".encode())
                data = b""
                while chunk := tls.recv(65536):
                    data += chunk
                print(data.decode(errors="replace"))
                sys.exit()
            import h2.config, h2.connection, h2.events
            if tls.selected_alpn_protocol() != "h2":
                print("NOT H2", tls.selected_alpn_protocol())
                sys.exit()
            conn = h2.connection.H2Connection(h2.config.H2Configuration(client_side=True))
            conn.initiate_connection()
            streams = {}
            for authority in authorities:
                sid = conn.get_next_available_stream_id()
                conn.send_headers(sid, [(":method", "GET"), (":scheme", "https"),
                                        (":authority", authority), (":path", "/hello"),
                                        ("accept", "text/html")], end_stream=True)
                streams[sid] = [authority, "-", b""]
            tls.sendall(conn.data_to_send())
            pending = set(streams)
            while pending:
                data = tls.recv(65536)
                if not data:
                    break
                for ev in conn.receive_data(data):
                    if isinstance(ev, h2.events.ResponseReceived):
                        streams[ev.stream_id][1] = dict(ev.headers)[b":status"].decode()
                    elif isinstance(ev, h2.events.DataReceived):
                        streams[ev.stream_id][2] += ev.data
                        conn.acknowledge_received_data(ev.flow_controlled_length, ev.stream_id)
                    elif isinstance(ev, (h2.events.StreamEnded, h2.events.StreamReset)):
                        pending.discard(ev.stream_id)
                tls.sendall(conn.data_to_send())
            for authority, status, body in streams.values():
                print("STREAM", authority, status, body.decode(errors="replace").replace("\n", " "))
except ssl.SSLCertVerificationError as e:
    print("UNTRUSTED", e.verify_message)
except Exception as e:
    print("FAILED", type(e).__name__, e)
)";

struct Fetched {
  std::string status;  // "000" when nothing came back
  std::string body;
};

// Sites, backend and the files the redirected user reads: made once, in the
// namespace, for every test of the suite.
struct World {
  World()
      : network({"192.0.2.11/32", "192.0.2.12/32", "192.0.2.13/32", "2001:db8::11/128"}),
        siteCa("Tarnwick E2E Public Root"),
        backend(TWK_DEVBACKEND_BINARY, files.path() / "backend") {
    if (!network.ready()) throw std::runtime_error("the network namespace is not ready");
    const auto at = [](const char* address, std::uint16_t port) {
      return tcp::endpoint(net::ip::make_address(address), port);
    };
    const auto site = agent::test::upstreamSite;
    allowed = std::make_unique<TestHttpServer>(
        site, siteCa.issueServer({"allowed.test", "allowed6.test"}), at("192.0.2.11", 443));
    allowed6 = std::make_unique<TestHttpServer>(site, siteCa.issueServer({"allowed6.test"}),
                                                at("2001:db8::11", 443));
    blocked = std::make_unique<TestHttpServer>(site, siteCa.issueServer({"blocked.test"}),
                                               at("192.0.2.12", 443));
    blockedPlain = std::make_unique<TestHttpServer>(site, std::nullopt, at("192.0.2.12", 80));
    // One certificate for an allowed and a blocked name, as a CDN's may be.
    shared = std::make_unique<TestH2Server>(
        site, siteCa.issueServer({"shared.test", "blocked.test"}), at("192.0.2.13", 443));

    if (!backend.start()) throw std::runtime_error("no backend: " + backend.logs());
    token = backend.login();
    templateId = backend.createTemplate(token, {"blocked.test"});
    if (templateId.empty()) throw std::runtime_error("no template: " + backend.logs());

    // The redirected user reads these; a temporary folder is root's alone.
    ::chmod(files.path().c_str(), 0755);
    test::writeFile(hosts(), kHosts);
    test::writeFile(siteCaFile(), siteCa.certPem());
    for (const auto& f : {hosts(), siteCaFile()}) ::chmod(f.c_str(), 0644);
  }

  fs::path hosts() const { return files.path() / "hosts"; }
  fs::path siteCaFile() const { return files.path() / "site-ca.pem"; }
  fs::path ourRoot() const { return files.path() / "our-root.pem"; }
  // Our root beside the sites' CA, as a program with our root installed trusts.
  fs::path bothRoots() const { return files.path() / "both-roots.pem"; }

  // Requests a site got for `host` from a client whose user agent holds `agent`.
  template <class Site>
  static int requestsFor(const Site& site, const std::string& host, const std::string& agent = "") {
    int n = 0;
    for (const auto& r : site.requests()) {
      const std::string h(r[boost::beast::http::field::host]);
      const std::string ua(r[boost::beast::http::field::user_agent]);
      if (h.substr(0, h.find(':')) == host && ua.find(agent) != std::string::npos) ++n;
    }
    return n;
  }

  test::TempDir files;
  test::PrivateNetwork network;
  twk::testing::TestCa siteCa;
  test::DevBackend backend;
  std::string token, templateId;
  std::unique_ptr<TestHttpServer> allowed, allowed6, blocked, blockedPlain;
  std::unique_ptr<TestH2Server> shared;
};

class CaptureE2eTest : public ::testing::Test {
 protected:
  static std::string unavailable() {
    if (auto why = test::PrivateNetwork::unavailable(); !why.empty()) return why;
    for (const char* tool : {"unshare", "sh", "mount"}) {
      if (test::findProgram(tool).empty()) return std::string("needs ") + tool;
    }
    if (test::runProgram({"/usr/bin/python3", "-c", "import h2"}).status != 0)
      return "needs /usr/bin/python3 with python3-h2";
    return {};
  }
  static void SetUpTestSuite() {
    if (!unavailable().empty()) return;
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
    if (const auto why = unavailable(); !why.empty())
      GTEST_SKIP() << "capture end-to-end tests skipped: " << why;
    ASSERT_TRUE(world_) << problem_;
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const auto& d : daemons_) std::cerr << "--- daemon\n" << d->logs();
    }
    daemons_.clear();
    dirs_.clear();
  }

  World& w() { return *world_; }

  test::DaemonProcess& newDaemon(const std::map<std::string, std::string>& env = {}) {
    dirs_.push_back(std::make_unique<test::TempDir>());
    auto daemon = std::make_unique<test::DaemonProcess>(dirs_.back()->path(), TWK_AGENT_BINARY);
    daemon->setEnv("TWK_NFT", test::findProgram("nft"));
    daemon->setEnv("TWK_API_BASE_URL", w().backend.url());
    daemon->setEnv("TWK_SESSION_BASE_URL", w().backend.url());
    daemon->setEnv("TWK_AGENT_UPSTREAM_CA_FILE", w().siteCaFile().string());
    daemon->setEnv("TWK_AGENT_LISTEN_PORT", std::to_string(test::freeTcpPort()));
    daemon->setEnv(common::kEnvAgentTransparentPort, std::to_string(test::freeTcpPort()));
    daemon->setEnv("TWK_AGENT_CLIENT_IDLE_TIMEOUT_MS",
                   std::to_string(std::chrono::milliseconds(kHeadTimeout).count()));
    for (const auto& [name, value] : env) daemon->setEnv(name, value);
    daemons_.push_back(std::move(daemon));
    return *daemons_.back();
  }

  // A daemon started with a session of uid 65534 running; our root written
  // where that user reads it.
  test::DaemonProcess& sessionOfNobody(const std::map<std::string, std::string>& env = {},
                                       int seconds = 1500) {
    auto& daemon = newDaemon(env);
    EXPECT_TRUE(daemon.start()) << daemon.logs();
    const auto root = test::readFile(daemon.certFile());
    test::writeFile(w().ourRoot(), root);
    test::writeFile(w().bothRoots(), root + w().siteCa.certPem());
    for (const auto& f : {w().ourRoot(), w().bothRoots()}) ::chmod(f.c_str(), 0644);
    EXPECT_TRUE(startAs(daemon, kNobody, seconds)) << daemon.logs();
    return daemon;
  }

  bool startAs(test::DaemonProcess& daemon, uid_t user, int seconds) {
    test::WsClient client;
    const int fd = test::tcpSocketOwnedBy(user, AF_INET);
    if (fd < 0 || !client.connectThrough(fd, daemon.port())) return false;
    client.send(R"({"action":"START","payload":{"focusSessionTemplate":")" + w().templateId +
                R"(","authToken":")" + w().token + R"(","durationSeconds":)" +
                std::to_string(seconds) + "}}");
    const auto reply = Response::decode(client.receiveAction("START", 60s).value_or(""));
    return reply && reply->success;
  }
  void stop(test::DaemonProcess& daemon) {
    test::WsClient client;
    ASSERT_TRUE(client.connect(daemon.port()));
    client.send(R"({"action":"STOP","payload":{}})");
  }

  static bool tableExists() {
    return test::runProgram(
               {test::findProgram("nft"), "list", "table", "inet", common::kRedirectTableName})
               .status == 0;
  }

  // curl by name, as uid 65534 unless told otherwise, with no proxy in its
  // environment and the CA file given.
  Fetched curl(const std::string& url, const fs::path& ca, bool asNobody = true,
               std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {test::findProgram("curl"),
                                     "-q",
                                     "-s",
                                     "-m",
                                     "10",
                                     "--cacert",
                                     ca.string(),
                                     "-H",
                                     "Accept: text/html",
                                     "-w",
                                     "\n%{http_code}"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(url);
    const auto out = test::runProgram(withHosts(w().hosts(), argv, asNobody), 20s).out;
    const auto lf = out.rfind('\n');
    if (lf == std::string::npos) return {out, ""};
    return {out.substr(lf + 1), out.substr(0, lf)};
  }
  // What uid 65534 gets for blocked.test trusting only the sites' CA: the
  // site itself while the web is its own ("200"), nothing while it is filtered.
  std::string blockedDirect() {
    return curl("https://blocked.test/hello", w().siteCaFile()).status;
  }
  bool filtered() {
    const auto f = curl("https://blocked.test/", w().ourRoot());
    return f.status == "403" && f.body.find(kBlockPageTitle) != std::string::npos;
  }

  std::string python(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-I", "-c", kPythonClient};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::runProgram(withHosts(w().hosts(), argv), 40s).out;
  }

  // A folder of uid 65534's own: a browser's home or profile.
  fs::path nobodysFolder(const std::string& name) {
    const auto dir = w().files.path() / name;
    fs::create_directories(dir);
    return dir;
  }
  static void giveToNobody(const fs::path& dir) {
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      ::chown(entry.path().c_str(), kNobody, kNobody);
    ::chown(dir.c_str(), kNobody, kNobody);
  }
  // An NSS database trusting our root and the sites' CA, as the host's set-up
  // leaves the user's and as the import guide has Firefox's.
  void trustBothRoots(const fs::path& db) {
    fs::create_directories(db);
    for (const auto& command : twk::testing::nssDatabaseCommands(
             test::findProgram("certutil"), db,
             {{"Tarnwick", w().ourRoot()}, {"E2E public root", w().siteCaFile()}})) {
      ASSERT_EQ(test::runProgram(command).status, 0) << command[1];
    }
  }
  static fs::path screenshot(const std::string& name) {
    const fs::path dir = fs::path(TWK_E2E_ARTEFACTS_DIR) / "capture";
    fs::create_directories(dir);
    giveToNobody(dir);
    return dir / (name + ".png");
  }
  // A browser run by uid 65534 with `home` as its home and no display.
  std::string browse(const fs::path& home, std::vector<std::string> argv) {
    argv.insert(argv.begin(),
                {test::findProgram("env"), "-u", "DISPLAY", "-u", "XDG_CONFIG_HOME", "-u",
                 "XDG_CACHE_HOME", "-u", "XDG_RUNTIME_DIR", "HOME=" + home.string()});
    giveToNobody(home);
    return test::runProgram(withHosts(w().hosts(), argv), 90s).out;
  }
  // Chromium's DOM for `host`, loaded with no proxy at all.
  std::string chromium(const std::string& host) {
    const auto home = nobodysFolder("chromium-" + host);
    trustBothRoots(home / ".pki" / "nssdb");
    const auto args =
        twk::testing::chromiumArguments(home / "profile", screenshot("chromium-" + host),
                                        "https://" + host + "/hello", {"--no-proxy-server"});
    std::vector<std::string> argv = {test::findProgram("chromium")};
    argv.insert(argv.end(), args.begin(), args.end());
    return twk::testing::domOf(browse(home, argv));
  }
  // Firefox ESR loads `host` with "No proxy" in its profile.
  void firefox(const std::string& host) {
    const auto home = nobodysFolder("firefox-" + host);
    const auto profile = home / "profile";
    trustBothRoots(profile);
    test::writeFile(profile / "user.js", twk::testing::firefoxQuietPrefs() +
                                             "user_pref(\"network.proxy.type\", 0);\n"
                                             "user_pref(\"network.trr.mode\", 5);\n");
    const auto args = twk::testing::firefoxArguments(profile, screenshot("firefox-" + host),
                                                     "https://" + host + "/hello");
    std::vector<std::string> argv = {test::findProgram("firefox-esr")};
    argv.insert(argv.end(), args.begin(), args.end());
    browse(home, argv);
  }

  static World* world_;
  static std::string problem_;
  std::vector<std::unique_ptr<test::TempDir>> dirs_;
  std::vector<std::unique_ptr<test::DaemonProcess>> daemons_;
};

World* CaptureE2eTest::world_ = nullptr;
std::string CaptureE2eTest::problem_;

TEST_F(CaptureE2eTest, CurlWithoutAProxyIsFilteredAndRootIsNot) {
  sessionOfNobody();
  ASSERT_TRUE(tableExists());
  const int blockedBefore = w().blocked->connectionsAccepted();
  const struct {
    const char* url;
    const fs::path ca;
    std::string status;
    std::string fragment;
  } cases[] = {
      // Our leaf, checked against our root alone.
      {"https://blocked.test/", w().ourRoot(), "403", kBlockPageTitle},
      {"http://blocked.test/", w().ourRoot(), "403", kBlockPageTitle},
      // Spliced: the site's own certificate.
      {"https://allowed.test/hello", w().siteCaFile(), "200", "hello GET allowed.test"},
      {"https://allowed6.test/hello", w().siteCaFile(), "200", "hello GET allowed6.test"},
  };
  for (const auto& c : cases) {
    const auto f = curl(c.url, c.ca);
    EXPECT_EQ(f.status, c.status) << c.url;
    EXPECT_NE(f.body.find(c.fragment), std::string::npos) << c.url << ": " << f.body;
  }
  EXPECT_EQ(w().blocked->connectionsAccepted(), blockedBefore) << "judged by name alone";

  // QUIC is refused, so browsers use TCP.
  const auto udp = test::runProgram(
      test::asNobody({test::findProgram("bash"), "-c", "printf x >/dev/udp/192.0.2.12/443"}));
  EXPECT_NE(udp.status, 0);
  // Root is not the session's user: its web is its own.
  const auto root = curl("https://blocked.test/hello", w().siteCaFile(), false);
  EXPECT_EQ(root.status, "200");
  EXPECT_EQ(root.body, "hello GET blocked.test");
}

TEST_F(CaptureE2eTest, AProgramWithItsOwnTrustStoreReachesOnlyAllowedSites) {
  sessionOfNobody();
  const int blockedBefore = w().blocked->connectionsAccepted();
  EXPECT_NE(python({"http1", "allowed.test", w().siteCaFile()}).find("hello GET allowed.test"),
            std::string::npos)
      << "spliced, under the site's own certificate";
  const auto blocked = python({"http1", "blocked.test", w().siteCaFile()});
  EXPECT_EQ(blocked.rfind("UNTRUSTED", 0), 0u) << blocked;
  EXPECT_EQ(w().blocked->connectionsAccepted(), blockedBefore);

  // shared.test's own certificate also covers blocked.test, so it is never
  // spliced: this program sees our leaf, which it does not trust ...
  const auto own = python({"h2", "shared.test", w().siteCaFile(), "shared.test", "blocked.test"});
  EXPECT_EQ(own.rfind("UNTRUSTED", 0), 0u) << own;
  // ... and one that trusts our root gets the block page for the blocked
  // name on the connection it opened to the allowed one.
  const auto reused = python({"h2", "shared.test", w().bothRoots(), "shared.test", "blocked.test"});
  EXPECT_NE(reused.find("STREAM shared.test 200 hello GET shared.test"), std::string::npos)
      << reused;
  EXPECT_NE(reused.find("STREAM blocked.test 403"), std::string::npos) << reused;
  EXPECT_NE(reused.find(kBlockPageTitle), std::string::npos) << reused;
  EXPECT_EQ(World::requestsFor(*w().shared, "blocked.test"), 0);
  EXPECT_GT(World::requestsFor(*w().shared, "shared.test"), 0);
}

TEST_F(CaptureE2eTest, BrowsersWithoutAProxyAreFiltered) {
  for (const char* tool : {"chromium", "certutil"}) {
    if (test::findProgram(tool).empty()) GTEST_SKIP() << "needs " << tool << " (.ci/packages.txt)";
  }
  sessionOfNobody();
  const int blockedBefore = w().blocked->connectionsAccepted();
  // Spliced under the site's certificate, intercepted under our root (the
  // shared certificate covers a blocked name), and the block page.
  EXPECT_NE(chromium("allowed.test").find("hello GET allowed.test"), std::string::npos);
  EXPECT_NE(chromium("shared.test").find("hello GET shared.test"), std::string::npos);
  const auto blocked = chromium("blocked.test");
  EXPECT_NE(blocked.find(kBlockPageTitle), std::string::npos) << blocked;

  if (test::findProgram("firefox-esr").empty()) {
    std::cout << "firefox-esr not found: its checks are left out\n";
  } else {
    // Firefox shows no DOM headless: what the sites saw of it tells.
    firefox("allowed.test");
    EXPECT_GT(World::requestsFor(*w().allowed, "allowed.test", "Firefox"), 0);
    firefox("shared.test");
    EXPECT_GT(World::requestsFor(*w().shared, "shared.test", "Firefox"), 0)
        << "Firefox did not take our leaf";
    firefox("blocked.test");
  }
  EXPECT_EQ(w().blocked->connectionsAccepted(), blockedBefore);
}

TEST_F(CaptureE2eTest, TheWebComesBackAtEachOrderlyEnd) {
  struct Case {
    const char* what;
    int seconds;
    std::function<void(test::DaemonProcess&)> end;
  };
  const std::vector<Case> cases = {
      {"STOP", 1500, [this](test::DaemonProcess& d) { stop(d); }},
      {"the session's end", 8, [](test::DaemonProcess&) {}},
      {"daemon SIGTERM", 1500,
       [](test::DaemonProcess& d) {
         d.signal(SIGTERM);
         EXPECT_TRUE(d.waitForExit(15s));
       }},
  };
  for (const auto& c : cases) {
    auto& daemon = sessionOfNobody({}, c.seconds);
    ASSERT_TRUE(filtered()) << c.what;
    c.end(daemon);
    EXPECT_TRUE(test::eventually([] { return !tableExists(); }, 15s)) << c.what;
    EXPECT_EQ(blockedDirect(), "200") << c.what;
  }
}

TEST_F(CaptureE2eTest, AKilledAgentGivesTheWebBackUntilItsSuccessorServes) {
  auto& daemon = sessionOfNobody();
  ASSERT_TRUE(filtered());
  const pid_t agent = test::sessionAgentPid(daemon);
  ASSERT_GT(agent, 0);
  ::kill(agent, SIGKILL);
  // The daemon says so once it has taken the redirect away; until then a
  // connection meets the dead listener.
  ASSERT_TRUE(test::eventually([&] {
    return daemon.logged("Agent ended unexpectedly during the focus session");
  })) << daemon.logs();
  // From then on a connection reaches the site itself or the new agent, never
  // a dead listener. One the site was serving when the redirect came back may
  // be reset: the kernel cuts the user's open connections then.
  std::vector<std::string> refused;
  const bool back = test::eventually(
      [&] {
        const auto f =
            curl("https://blocked.test/hello", w().bothRoots(), true, {"-S", "--stderr", "-"});
        if (f.body.find("Failed to connect") != std::string::npos) refused.push_back(f.body);
        const pid_t now = test::sessionAgentPid(daemon);
        return now > 0 && now != agent && f.status == "403";
      },
      30s);
  EXPECT_TRUE(back) << daemon.logs();
  EXPECT_TRUE(refused.empty()) << refused.front();
}

TEST_F(CaptureE2eTest, AKilledDaemonsRedirectLapsesAndTheNextDaemonRemovesIt) {
  auto& daemon = sessionOfNobody(
      {{"TWK_REDIRECT_TIMEOUT_SECONDS", "3"}, {"TWK_REDIRECT_REFRESH_SECONDS", "1"}});
  ASSERT_TRUE(filtered());
  daemon.signal(SIGKILL);
  ASSERT_TRUE(daemon.waitForExit(10s));
  EXPECT_TRUE(test::eventually([&] { return blockedDirect() == "200"; }, 20s))
      << "the redirect outlived its daemon";
  EXPECT_TRUE(tableExists()) << "nobody removed the table itself";
  auto& next = newDaemon();
  ASSERT_TRUE(next.start()) << next.logs();
  EXPECT_FALSE(tableExists());
  EXPECT_EQ(blockedDirect(), "200");
}

// As across a reboot: a daemon started again on its home takes up the session
// it recorded, and the user's web is redirected to the new agent with no
// client asking.
TEST_F(CaptureE2eTest, ADaemonStartedAgainOnItsHomeRedirectsTheRecordedSession) {
  auto& daemon = sessionOfNobody();
  ASSERT_TRUE(filtered());
  const pid_t first = test::sessionAgentPid(daemon);
  daemon.signal(SIGKILL);
  ASSERT_TRUE(daemon.waitForExit(10s));
  ASSERT_TRUE(daemon.start()) << daemon.logs();
  EXPECT_TRUE(test::eventually(
      [&] {
        const pid_t now = test::sessionAgentPid(daemon);
        return now > 0 && now != first && tableExists() && filtered();
      },
      30s))
      << daemon.logs();
  EXPECT_TRUE(daemon.logged("Resuming the recorded focus session"));
}

}  // namespace
}  // namespace twk::daemon
