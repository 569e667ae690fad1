// Intercepted requests to upstreams that speak h2, through the agent binary with curl.
#include <gtest/gtest.h>

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <sstream>

#include "support/agent_fixture.h"
#include "support/h2_test_server.h"

namespace twk::agent::test {
namespace {

class H2Upstream : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.start();
    site_ = std::make_unique<TestH2Server>(
        upstreamSite, session_.upstreamCa().issueServer({"upstream.test", "blocked.test"}));
  }

  std::string url(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(site_->port()) + path;
  }

  // One curl, so one client connection for all URLs; the status of each, one a line.
  std::vector<std::string> statusesOf(const std::vector<std::string>& urls) const {
    std::vector<std::string> argv = {
        "/usr/bin/curl", "-sS",
        "--max-time",    "60",
        "--proxy",       "http://127.0.0.1:" + std::to_string(session_.proxyPort()),
        "--cacert",      session_.rootCertPath().string()};
    for (const auto& u : urls) {
      argv.insert(argv.end(), {"-o", "/dev/null", "-w", "%{http_code}\\n", u});
    }
    auto r = runProcess(argv, 90s);
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  bool hostSeen(const std::string& prefix) const {
    for (const auto& r : site_->requests()) {
      if (std::string(r[boost::beast::http::field::host]).rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  AgentSession session_;
  std::unique_ptr<TestH2Server> site_;
};

TEST_F(H2Upstream, AnH2OnlySiteIsReachable) {
  auto r = session_.curl({url("upstream.test", "/hello")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.status, "200");
  EXPECT_EQ(r.body, "hello GET upstream.test:" + std::to_string(site_->port()));
}

TEST_F(H2Upstream, RequestsShareOneConnectionAndABlockedOneNeverGoesUpstream) {
  auto codes =
      statusesOf({url("upstream.test", "/hello"), url("blocked.test", "/hello"),
                  url("upstream.test", "/big?bytes=5000"), url("upstream.test", "/chunked")});
  EXPECT_EQ(codes, (std::vector<std::string>{"200", "403", "200", "200"}));
  EXPECT_EQ(site_->connectionsAccepted(), 1);
  EXPECT_EQ(site_->requests().size(), 3u);
  EXPECT_FALSE(hostSeen("blocked.test"));

  auto page = session_.curl({"-H", "Accept: text/html", url("blocked.test", "/hello")});
  EXPECT_EQ(page.status, "403");
  EXPECT_NE(page.body.find("Finish the &lt;b&gt;thesis"), std::string::npos) << page.body;
}

TEST_F(H2Upstream, ConcurrentClientsEachGetTheirOwnAnswer) {
  std::vector<std::string> argv = {
      "/usr/bin/curl", "-sS",
      "--parallel",    "--parallel-immediate",
      "--max-time",    "60",
      "--proxy",       "http://127.0.0.1:" + std::to_string(session_.proxyPort()),
      "--cacert",      session_.rootCertPath().string()};
  for (int i = 0; i < 6; ++i) {
    argv.insert(argv.end(), {"-o", (session_.dir() / ("big" + std::to_string(i))).string(),
                             url("upstream.test", "/big?bytes=" + std::to_string(300000 + i))});
  }
  auto r = runProcess(argv, 90s);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(readText(session_.dir() / ("big" + std::to_string(i))).size(), 300000u + i);
  }
  EXPECT_EQ(site_->requests().size(), 6u);
}

TEST_F(H2Upstream, BodiesLargerThanTheWindowsArriveIntact) {
  // Far beyond both sides' initial windows, so each direction waits on WINDOW_UPDATEs.
  std::string upload(3'000'000, '\0');
  for (std::size_t i = 0; i < upload.size(); ++i) upload[i] = static_cast<char>(i * 31 % 251);
  writeText(session_.dir() / "upload.bin", upload);
  auto up = session_.curl({"--data-binary", "@" + (session_.dir() / "upload.bin").string(),
                           url("upstream.test", "/upload")});
  ASSERT_EQ(up.exitCode, 0) << up.err;
  EXPECT_EQ(up.body, "bytes=3000000 sum=" + std::to_string(bodyChecksum(upload)));

  auto down = session_.curl({url("upstream.test", "/big?bytes=4000000")});
  ASSERT_EQ(down.exitCode, 0) << down.err;
  ASSERT_EQ(down.body.size(), 4'000'000u);
  bool pattern = true;
  for (std::size_t i = 0; i < down.body.size() && pattern; ++i)
    pattern = down.body[i] == static_cast<char>('a' + i % 26);
  EXPECT_TRUE(pattern);
}

TEST_F(H2Upstream, AStreamResetByTheUpstreamFailsOnlyThatRequest) {
  auto codes = statusesOf({url("upstream.test", "/hello"), url("upstream.test", "/reset"),
                           url("upstream.test", "/hello")});
  // Only that stream failed: the client connection and the upstream connection carry on.
  EXPECT_EQ(codes, (std::vector<std::string>{"200", "502", "200"}));
  EXPECT_EQ(site_->connectionsAccepted(), 1);
}

TEST_F(H2Upstream, AnOverlongResponseHeadFailsOnlyThatRequest) {
  auto codes = statusesOf({url("upstream.test", "/huge-head"), url("upstream.test", "/hello")});
  EXPECT_EQ(codes, (std::vector<std::string>{"502", "200"}));
  EXPECT_EQ(site_->connectionsAccepted(), 1);
}

TEST_F(H2Upstream, GoawayLetsTheLastStreamFinishAndTheNextRequestOpensAConnection) {
  auto codes = statusesOf({url("upstream.test", "/goaway"), url("upstream.test", "/hello"),
                           url("upstream.test", "/hello")});
  EXPECT_EQ(codes, (std::vector<std::string>{"404", "200", "200"}));
  EXPECT_EQ(site_->connectionsAccepted(), 2);
}

TEST_F(H2Upstream, AClientLeavingMidBodyResetsItsStream) {
  // curl gives up after the head of a body larger than it allows.
  auto r = session_.curl({"--max-filesize", "1000", url("upstream.test", "/big?bytes=20000000")});
  EXPECT_EQ(r.exitCode, 63) << r.err;
  EXPECT_TRUE(pollUntil(
      [&] {
        auto resets = site_->resetsReceived();
        return std::find(resets.begin(), resets.end(), NGHTTP2_CANCEL) != resets.end();
      },
      20s));
  auto again = session_.curl({url("upstream.test", "/hello")});
  EXPECT_EQ(again.status, "200") << again.err;
}

TEST_F(H2Upstream, AnHttp11OnlySiteStillGetsHttp11) {
  auto r = session_.curl({session_.httpsUrl("upstream.test", "/hello")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.body, "hello GET upstream.test:" + std::to_string(session_.httpsSite().port()));
  EXPECT_EQ(session_.httpsSite().requestsServed(), 1);
}

TEST(H2UpstreamTimeouts, ASilentStreamGets504AndIsReset) {
  AgentSession::Config config;
  config.extraEnv["TWK_AGENT_UPSTREAM_TIMEOUT_MS"] = "300";
  AgentSession session(config);
  session.start();
  TestH2Server site(upstreamSite, session.upstreamCa().issueServer({"upstream.test"}));
  const std::string base = "https://upstream.test:" + std::to_string(site.port());
  auto silent = session.curl({base + "/silent"});
  EXPECT_EQ(silent.status, "504") << silent.err;
  EXPECT_TRUE(pollUntil(
      [&] {
        auto resets = site.resetsReceived();
        return std::find(resets.begin(), resets.end(), NGHTTP2_CANCEL) != resets.end();
      },
      20s));
}

}  // namespace
}  // namespace twk::agent::test
