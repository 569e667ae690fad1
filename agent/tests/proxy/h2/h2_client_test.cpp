// Browsers that speak h2 to the agent: streams of one connection through the agent binary, to
// upstreams that speak h2 and to upstreams that speak only HTTP/1.1.
#include <gtest/gtest.h>

#include <nghttp2/nghttp2.h>

#include <algorithm>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "proxy/h2/server_session.h"
#include "support/agent_fixture.h"
#include "support/h2_test_client.h"
#include "support/h2_test_server.h"

namespace twk::agent::test {
namespace {

namespace http = boost::beast::http;

class H2Client : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.start();
    h2Site_ = std::make_unique<TestH2Server>(
        upstreamSite, session_.upstreamCa().issueServer({"upstream.test", "www.reddit.com"}));
  }

  struct Upstream {
    const char* kind;
    unsigned short port;
  };
  // The same site once as an h2-only server, once as an HTTP/1.1-only one.
  std::vector<Upstream> upstreams() {
    return {{"h2 upstream", h2Site_->port()}, {"HTTP/1.1 upstream", session_.httpsSite().port()}};
  }

  std::unique_ptr<TestH2Client> connect(const std::string& host, unsigned short port) {
    auto client =
        std::make_unique<TestH2Client>(session_.proxyPort(), host, port, session_.rootCertPath());
    EXPECT_EQ(client->protocol(), "h2");
    return client;
  }

  bool upstreamSawHost(const std::string& prefix) {
    auto seen = session_.httpsSite().requests();
    auto h2Seen = h2Site_->requests();
    seen.insert(seen.end(), h2Seen.begin(), h2Seen.end());
    return std::any_of(seen.begin(), seen.end(), [&](const TestRequest& r) {
      return std::string(r[http::field::host]).rfind(prefix, 0) == 0;
    });
  }

  AgentSession session_;
  std::unique_ptr<TestH2Server> h2Site_;
};

std::string fieldOf(const TestH2Client::Response& r, const std::string& name) {
  for (const auto& [n, v] : r.fields) {
    if (n == name) return v;
  }
  return "";
}

TEST_F(H2Client, StreamsOfOneConnectionAreAnsweredEachOnItsOwn) {
  for (const auto& up : upstreams()) {
    auto client = connect("upstream.test", up.port);
    const std::string authority = "upstream.test:" + std::to_string(up.port);
    struct Stream {
      std::string authority;
      std::string path;
      TestH2Client::Fields fields;
      unsigned status;
      std::string bodyContains;
      std::size_t size = 0;  // when set, the body's exact size
      std::int32_t id = 0;
    };
    std::vector<Stream> streams = {
        {authority, "/big?bytes=300001", {}, 200, "abc", 300001},
        {authority, "/hello", {}, 200, "hello GET " + authority},
        // A blocked site named behind the allowed one: the block page, html or plain.
        {"www.reddit.com", "/", {{"accept", "text/html"}}, 403, "is paused until your session"},
        {"www.reddit.com", "/api", {{"accept", "application/json"}}, 403, "Blocked during"},
        {authority, "/chunked", {}, 200, "first piece;second piece;"},
        {authority, "/big?bytes=250002", {}, 200, "abc", 250002},
    };
    for (auto& s : streams) s.id = client->submit("GET", s.authority, s.path, s.fields);
    ASSERT_TRUE(client->runUntil(
        [&] {
          return std::all_of(streams.begin(), streams.end(),
                             [&](const Stream& s) { return client->response(s.id).closed; });
        },
        30s))
        << up.kind;
    for (const auto& s : streams) {
      const auto& r = client->response(s.id);
      EXPECT_TRUE(r.ended) << up.kind << " " << s.path << ": reset " << r.resetCode;
      EXPECT_EQ(r.status, s.status) << up.kind << " " << s.path;
      EXPECT_NE(r.body.find(s.bodyContains), std::string::npos) << up.kind << " " << s.path;
      if (s.size) {
        EXPECT_EQ(r.body.size(), s.size) << up.kind << " " << s.path;
      }
      EXPECT_EQ(fieldOf(r, "connection"), "") << up.kind << " " << s.path;
      EXPECT_EQ(fieldOf(r, "transfer-encoding"), "") << up.kind << " " << s.path;
    }
    EXPECT_FALSE(client->connectionClosed()) << up.kind;
  }
  EXPECT_FALSE(upstreamSawHost("www.reddit.com"));
  // All streams to the h2 site shared one upstream connection.
  EXPECT_EQ(h2Site_->connectionsAccepted(), 1);
}

// HTTP/1.1 takes split cookies as one field and knows no :authority; h2's "te: trailers" is
// not passed on to it.
TEST_F(H2Client, AnHttp11UpstreamGetsTheRequestInItsOwnTerms) {
  const unsigned short port = session_.httpsSite().port();
  const std::string authority = "upstream.test:" + std::to_string(port);
  auto client = connect("upstream.test", port);
  const auto id =
      client->submit("GET", authority, "/hello",
                     {{"cookie", "a=1"}, {"te", "trailers"}, {"cookie", "b=2"}, {"x-kept", "yes"}});
  ASSERT_TRUE(client->runUntilClosed(id, 20s));
  EXPECT_EQ(client->response(id).status, 200u);
  const auto seen = session_.httpsSite().requests();
  ASSERT_FALSE(seen.empty());
  const auto& req = seen.back();
  EXPECT_EQ(req[http::field::cookie], "a=1; b=2");
  EXPECT_EQ(req.count(http::field::cookie), 1u);
  EXPECT_EQ(req[http::field::host], authority);
  EXPECT_EQ(req.count(http::field::te), 0u);
  EXPECT_EQ(req["x-kept"], "yes");
  EXPECT_EQ(req.version(), 11u);
}

TEST_F(H2Client, BodiesLargerThanTheWindowsArriveIntactBothWays) {
  // Far beyond the windows on both sides of the agent, so each direction waits on
  // WINDOW_UPDATEs, with both directions on one connection at once.
  std::string upload(3'000'000, '\0');
  for (std::size_t i = 0; i < upload.size(); ++i) upload[i] = static_cast<char>(i * 31 % 251);
  const std::size_t kDownload = 5 * 1024 * 1024 + 12345;
  const std::string expected = patternBody(kDownload);
  for (const auto& up : upstreams()) {
    auto client = connect("upstream.test", up.port);
    const std::string authority = "upstream.test:" + std::to_string(up.port);
    const auto sent = client->submit("POST", authority, "/upload",
                                     {{"content-type", "application/octet-stream"}}, upload);
    const auto sentChunked =
        client->submit("PUT", authority, "/upload", {}, upload.substr(0, 77777));
    const auto got =
        client->submit("GET", authority, "/pattern?bytes=" + std::to_string(kDownload));
    ASSERT_TRUE(client->runUntil(
        [&] {
          return client->response(sent).closed && client->response(got).closed &&
                 client->response(sentChunked).closed;
        },
        60s))
        << up.kind;
    EXPECT_EQ(client->response(sent).body,
              "bytes=3000000 sum=" + std::to_string(bodyChecksum(upload)))
        << up.kind;
    EXPECT_EQ(client->response(sentChunked).body,
              "bytes=77777 sum=" + std::to_string(bodyChecksum(upload.substr(0, 77777))))
        << up.kind;
    ASSERT_EQ(client->response(got).body.size(), kDownload) << up.kind;
    EXPECT_TRUE(client->response(got).body == expected) << up.kind << ": the body differs";
  }
}

TEST_F(H2Client, ABrowserThatStopsReadingHoldsTheUpstreamBackAndThenGetsEveryByte) {
  // The agent may hold the upstream's stream window, the browser stream's queue with one chunk
  // over it and what the browser's window took unread: well under a megabyte. A relay that
  // buffered the body would let the upstream send all 8 MB.
  constexpr std::size_t kDownload = 8 * 1024 * 1024 + 4321;
  constexpr std::size_t kAhead = 1024 * 1024;
  const std::string expected = patternBody(kDownload);
  auto client = connect("upstream.test", h2Site_->port());
  const auto got = client->submit("GET", "upstream.test:" + std::to_string(h2Site_->port()),
                                  "/pattern?bytes=" + std::to_string(kDownload));
  ASSERT_TRUE(client->runUntil([&] { return !client->response(got).body.empty(); }, 10s));

  // The browser reads nothing now: the upstream goes on only as far as the windows let it.
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (h2Site_->bodyBytesSent() < kDownload && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  const std::size_t received = client->response(got).body.size();
  EXPECT_LT(h2Site_->bodyBytesSent(), received + kAhead)
      << "the upstream got " << h2Site_->bodyBytesSent() - received << " bytes ahead";

  ASSERT_TRUE(client->runUntilClosed(got, 60s));
  ASSERT_EQ(client->response(got).body.size(), kDownload);
  EXPECT_TRUE(client->response(got).body == expected) << "the body differs";
}

TEST_F(H2Client, AResetStreamStopsItsUpstreamExchangeAndTheConnectionGoesOn) {
  for (const auto& up : upstreams()) {
    auto client = connect("upstream.test", up.port);
    const std::string authority = "upstream.test:" + std::to_string(up.port);
    const bool h2 = up.port == h2Site_->port();
    auto silentSeen = [&] {
      auto seen = h2 ? h2Site_->requests() : session_.httpsSite().requests();
      return std::any_of(seen.begin(), seen.end(),
                         [](const TestRequest& r) { return r.target() == "/silent"; });
    };
    const auto slow = client->submit("GET", authority, "/silent");
    const auto before = client->submit("GET", authority, "/hello");
    ASSERT_TRUE(
        client->runUntil([&] { return silentSeen() && client->response(before).closed; }, 20s))
        << up.kind;
    client->reset(slow, NGHTTP2_CANCEL);
    const auto after = client->submit("GET", authority, "/hello");
    ASSERT_TRUE(client->runUntilClosed(after, 20s)) << up.kind;
    EXPECT_EQ(client->response(before).status, 200u) << up.kind;
    EXPECT_EQ(client->response(after).status, 200u) << up.kind;
    EXPECT_EQ(client->response(slow).status, 0u) << up.kind;
    if (h2) {
      EXPECT_TRUE(pollUntil(
          [&] {
            auto resets = h2Site_->resetsReceived();
            return std::find(resets.begin(), resets.end(), NGHTTP2_CANCEL) != resets.end();
          },
          20s));
    }
  }
  session_.httpsSite().release();
}

// A site that fails after its head is out can only have its answer cut off; the cut is in the
// decision record whatever the two sides speak.
TEST_F(H2Client, AnAnswerThatBreaksOffIsCutAndRecordedOnEveryRoute) {
  for (const auto& up : upstreams()) {
    auto client = connect("upstream.test", up.port);
    const auto id =
        client->submit("GET", "upstream.test:" + std::to_string(up.port), "/breaks-off");
    ASSERT_TRUE(client->runUntilClosed(id, 20s)) << up.kind;
    EXPECT_EQ(client->response(id).status, 200u) << up.kind;
    EXPECT_EQ(client->response(id).resetCode, std::uint32_t{NGHTTP2_INTERNAL_ERROR}) << up.kind;
    const std::string url = "https://upstream.test:" + std::to_string(up.port) + "/breaks-off";
    auto h1 = session_.curl({"--http1.1", url});
    EXPECT_NE(h1.exitCode, 0) << up.kind << ": an HTTP/1.1 client sees a short answer";
    EXPECT_EQ(h1.status, "200") << up.kind;
  }
  auto cuts = [&] {
    std::int64_t n = 0;
    for (const auto& e : eventObjects(session_.stdoutText())) {
      if (e.value("actionType", "") == "DECISION" && e.value("verdict", "") == "cut" &&
          e.value("host", "") == "upstream.test")
        n += e.at("count").get<std::int64_t>();
    }
    return n;
  };
  EXPECT_TRUE(pollUntil([&] { return cuts() == 4; }, 10s)) << session_.stdoutText();
}

TEST_F(H2Client, MalformedInputEndsOnlyWhatItBelongsTo) {
  const unsigned short port = session_.httpsSite().port();
  const std::string authority = "upstream.test:" + std::to_string(port);
  // A malformed frame is a connection error: GOAWAY, and the connection ends.
  struct Frame {
    const char* name;
    std::string bytes;
  };
  const std::vector<Frame> frames = {
      {"DATA on stream 0", std::string("\0\0\4\0\0\0\0\0\0abcd", 13)},
      {"WINDOW_UPDATE of zero", std::string("\0\0\4\x08\0\0\0\0\0\0\0\0\0", 13)},
      {"HEADERS that do not decode", std::string("\0\0\3\1\5\0\0\0\1\xff\xff\xff", 12)},
  };
  for (const auto& f : frames) {
    auto client = connect("upstream.test", port);
    client->sendRaw(f.bytes);
    EXPECT_TRUE(client->runUntil([&] { return client->connectionClosed(); }, 20s)) << f.name;
    EXPECT_TRUE(client->goawayReceived()) << f.name;
    EXPECT_NE(client->goawayCode(), static_cast<std::uint32_t>(NGHTTP2_NO_ERROR)) << f.name;
  }
  // A request with a field that h2 forbids is a stream error: the streams beside it are answered.
  auto client = connect("upstream.test", port);
  const auto hopByHop = client->submit("GET", authority, "/hello", {{"connection", "close"}});
  const auto fine = client->submit("GET", authority, "/hello");
  ASSERT_TRUE(client->runUntil(
      [&] { return client->response(hopByHop).closed && client->response(fine).closed; }, 20s));
  EXPECT_EQ(client->response(hopByHop).resetCode,
            static_cast<std::uint32_t>(NGHTTP2_PROTOCOL_ERROR));
  EXPECT_EQ(client->response(fine).status, 200u);
  EXPECT_FALSE(client->connectionClosed());
  EXPECT_FALSE(session_.agent().waitExit(0ms).has_value());
}

// A blocked name behind an allowed TLS name, in every form a server might still read as that
// name: refused (or blocked) whatever follows the name, and never passed on.
TEST_F(H2Client, AuthoritiesThatDoNotParseNeverCarryABlockedName) {
  for (const auto& up : upstreams()) {
    struct Case {
      std::string authority;
      std::vector<std::pair<std::string, std::string>> fields;
    };
    const std::string port = std::to_string(up.port);
    const std::vector<Case> cases = {
        {"www.reddit.com:0", {}},
        {"www.reddit.com:99999", {}},
        {"www.reddit.com:443x", {}},
        {"www.reddit.com:000443", {}},
        {"WWW.Reddit.com.:" + port, {}},
        {"upstream.test:" + port, {{"host", "www.reddit.com"}}},
        {"upstream.test:" + port, {{"host", "upstream.test"}, {"host", "www.reddit.com:0"}}},
    };
    auto client = connect("upstream.test", up.port);
    for (const auto& c : cases) {
      const auto id = client->submit("GET", c.authority, "/hello", c.fields);
      ASSERT_TRUE(client->runUntilClosed(id, 20s)) << up.kind << " " << c.authority;
      // Refused, blocked, or reset as malformed.
      const auto& r = client->response(id);
      EXPECT_TRUE(r.status == 403 || r.status == 400 || (r.status == 0 && r.resetCode != 0))
          << up.kind << " " << c.authority << ": " << r.status;
    }
    EXPECT_FALSE(upstreamSawHost("www.reddit.com")) << up.kind;
    EXPECT_FALSE(upstreamSawHost("WWW.Reddit")) << up.kind;
  }
}

// HEADERS (GET path at authority, no body) and RST_STREAM (CANCEL) for each of count streams, as
// bytes for one write. HPACK literals without indexing leave the decoder's table alone.
std::string rapidResets(int count, const std::string& authority, const std::string& path) {
  auto header = [](std::size_t length, char type, char flags, std::uint32_t id) {
    std::string h;
    h += char(length >> 16);
    h += char(length >> 8);
    h += char(length);
    h += type;
    h += flags;
    for (int shift : {24, 16, 8, 0}) h += char((id >> shift) & 0x7f);
    return h;
  };
  std::string block = "\x82\x87";  // :method GET, :scheme https
  block += '\x04';                 // :path, literal value
  block += char(path.size());
  block += path;
  block += '\x01';  // :authority, literal value
  block += char(authority.size());
  block += authority;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t id = 2 * static_cast<std::uint32_t>(i) + 1;
    bytes += header(block.size(), 1, 0x5, id) + block;  // END_STREAM | END_HEADERS
    bytes += header(4, 3, 0, id) + std::string("\0\0\0\x08", 4);
  }
  return bytes;
}

// Streams opened and reset at once cost the agent nothing upstream, never take it down (a
// stream's upstream session must outlive the stream that started it), and leave other
// browsers' requests served.
TEST_F(H2Client, RapidResetsCostNothingUpstream) {
  for (const auto& up : upstreams()) {
    const std::string authority = "upstream.test:" + std::to_string(up.port);
    const bool h2 = up.port == h2Site_->port();
    auto accepted = [&] {
      return h2 ? h2Site_->connectionsAccepted() : session_.httpsSite().connectionsAccepted();
    };
    const int before = accepted();
    {
      std::vector<std::unique_ptr<TestH2Client>> floods;
      for (int i = 0; i < 4; ++i) {
        floods.push_back(connect("upstream.test", up.port));
        floods.back()->sendRaw(rapidResets(1000, authority, "/hello"));
      }
      auto probe = connect("upstream.test", up.port);
      const auto id = probe->submit("GET", authority, "/hello");
      ASSERT_TRUE(probe->runUntilClosed(id, 20s)) << up.kind;
      EXPECT_EQ(probe->response(id).status, 200u) << up.kind;
      for (auto& f : floods) f->runUntil([] { return false; }, 200ms);
    }
    ASSERT_FALSE(session_.agent().waitExit(500ms).has_value()) << up.kind;
    // A handful for the probe and for streams that were still there when looked at; never
    // one per stream.
    EXPECT_LE(accepted() - before, 4 * h2::kMaxConnectsPerClient + 1) << up.kind;
  }
}

TEST_F(H2Client, ClientsOfferingOnlyHttp11KeepIt) {
  TestH2Client client(session_.proxyPort(), "upstream.test", session_.httpsSite().port(),
                      session_.rootCertPath(), {"http/1.1"});
  EXPECT_EQ(client.protocol(), "http/1.1");
}

// The cap and a stopping agent end h2 connections with GOAWAY, as a browser expects, rather
// than by cutting them. The cap takes only a connection with no open stream.
TEST(H2ClientEnd, TheAgentSaysGoawayWhenItEndsAConnection) {
  for (const char* why : {"the cap needs room", "the agent stops"}) {
    AgentSession::Config config;
    config.extraEnv["TWK_AGENT_MAX_CONNECTIONS"] = "1";
    AgentSession session(config);
    session.start();
    const unsigned short port = session.httpsSite().port();
    const std::string authority = "upstream.test:" + std::to_string(port);
    TestH2Client client(session.proxyPort(), "upstream.test", port, session.rootCertPath());
    const auto id = client.submit("GET", authority, "/hello");
    ASSERT_TRUE(client.runUntilClosed(id, 20s)) << why;
    EXPECT_EQ(client.response(id).status, 200u) << why;

    if (std::string(why) == "the cap needs room") {
      auto fresh = session.curl({session.httpUrl("upstream.test", "/hello")});
      EXPECT_EQ(fresh.status, "200") << fresh.err;
    } else {
      ASSERT_TRUE(session.ipc().sendRaw("{\"type\":\"stop\"}\n"));
    }
    EXPECT_TRUE(client.runUntil([&] { return client.connectionClosed(); }, 20s)) << why;
    EXPECT_TRUE(client.goawayReceived()) << why;
    EXPECT_EQ(client.goawayCode(), static_cast<std::uint32_t>(NGHTTP2_NO_ERROR)) << why;
  }
}

}  // namespace
}  // namespace twk::agent::test
