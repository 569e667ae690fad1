// What real sites do, through the agent as a browser would meet it directly: interim answers,
// early answers to uploads, long waits, names with a trailing dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "support/agent_fixture.h"
#include "support/h2_test_client.h"
#include "support/h2_test_server.h"

namespace twk::agent::test {
namespace {

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

TEST(InterimResponses, EarlyHintsReachTheClientByTheirNumber) {
  AgentSession session;
  session.start();
  TestH2Server h2Site(upstreamSite, session.upstreamCa().issueServer({"upstream.test"}));
  const std::string h2Url =
      "https://upstream.test:" + std::to_string(h2Site.port()) + "/early-hints";
  struct Case {
    const char* what;
    std::string url;
    std::vector<std::string> options;
    std::string statusLine;  // as curl -v shows it; empty: no interim response may arrive
  };
  const std::vector<Case> cases = {
      {"plain HTTP", session.httpUrl("upstream.test", "/early-hints"), {}, "< http/1.1 103"},
      {"plain HTTP/1.0 client",
       session.httpUrl("upstream.test", "/early-hints"),
       {"--http1.0"},
       ""},
      {"HTTPS over HTTP/1.1",
       session.httpsUrl("upstream.test", "/early-hints"),
       {"--http1.1"},
       "< http/1.1 103"},
      {"h2 client, HTTP/1.1 site",
       session.httpsUrl("upstream.test", "/early-hints"),
       {"--http2"},
       "< http/2 103"},
      {"HTTP/1.1 client, h2 site", h2Url, {"--http1.1"}, "< http/1.1 103"},
      {"h2 client, h2 site", h2Url, {"--http2"}, "< http/2 103"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-v", c.url});
    auto r = session.curl(args);
    ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.status, "200") << c.what;
    EXPECT_EQ(r.body, "hinted") << c.what;
    const std::string shown = lowered(r.err);
    if (c.statusLine.empty()) {
      EXPECT_EQ(shown.find(" 103"), std::string::npos) << c.what << ": " << r.err;
    } else {
      EXPECT_NE(shown.find(c.statusLine), std::string::npos) << c.what << ": " << r.err;
      EXPECT_NE(shown.find("< link: </style.css>; rel=preload"), std::string::npos)
          << c.what << ": " << r.err;
    }
  }
}

// The ways a client reaches an HTTPS or plain site through the agent.
struct Route {
  const char* what;
  bool https;
  std::vector<std::string> options;
};
const std::vector<Route> kRoutes = {
    {"plain HTTP", false, {}},
    {"HTTPS over HTTP/1.1", true, {"--http1.1"}},
    {"HTTPS over h2", true, {"--http2"}},
};

std::string urlFor(const AgentSession& session, const Route& route, const std::string& path) {
  return route.https ? session.httpsUrl("upstream.test", path)
                     : session.httpUrl("upstream.test", path);
}

// An upload that waits for leave ("Expect: 100-continue") gets it as soon as the request is on
// its way: from an h2 site its own 100, else ours. curl is told to wait long for it, far longer
// than it is given in all.
TEST(InterimResponses, AnUploadWaitingForContinueGetsIt) {
  AgentSession session;
  session.start();
  TestH2Server h2Site(upstreamSite, session.upstreamCa().issueServer({"upstream.test"}));
  const std::string body(300 * 1024, 'b');
  const auto file = session.dir() / "expecting.bin";
  writeText(file, body);
  const std::string expected =
      "bytes=" + std::to_string(body.size()) + " sum=" + std::to_string(bodyChecksum(body));
  struct Case {
    const char* what;
    std::string url;
    const char* option;
  };
  const std::vector<Case> cases = {
      {"h2 client, HTTP/1.1 site", session.httpsUrl("upstream.test", "/upload"), "--http2"},
      {"h2 client, h2 site", "https://upstream.test:" + std::to_string(h2Site.port()) + "/upload",
       "--http2"},
      {"HTTP/1.1 client, HTTP/1.1 site", session.httpsUrl("upstream.test", "/upload"), "--http1.1"},
  };
  for (const auto& c : cases) {
    auto r = session.curl({c.option, "-v", "--max-time", "20", "--expect100-timeout", "60", "-H",
                           "Expect: 100-continue", "--data-binary", "@" + file.string(), c.url});
    ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.body, expected) << c.what;
    EXPECT_NE(lowered(r.err).find(" 100"), std::string::npos) << c.what << ": " << r.err;
  }

  // A site that refuses the upload from its head gives the final answer in place of leave.
  auto refused =
      session.curl({"--http2", "--max-time", "20", "--expect100-timeout", "60", "-H",
                    "Expect: 100-continue", "--data-binary", "@" + file.string(),
                    "https://upstream.test:" + std::to_string(h2Site.port()) + "/refuse-upload"});
  EXPECT_EQ(refused.exitCode, 0) << refused.err;
  EXPECT_EQ(refused.status, "404") << refused.err;
}

// One request on every route, and what it must come to.
struct Fetch {
  const char* what;
  std::string path;
  std::vector<std::string> extra;  // curl options
  bool completes;                  // else it is cut off after the body below
  std::string body;
};

void expectOnEveryRoute(const AgentSession& session, const std::vector<Fetch>& fetches) {
  for (const auto& route : kRoutes) {
    for (const auto& f : fetches) {
      auto r = session.curl(route.options + f.extra +
                            std::vector<std::string>{urlFor(session, route, f.path)});
      EXPECT_EQ(r.exitCode == 0, f.completes) << route.what << ", " << f.what << ": " << r.err;
      EXPECT_EQ(r.body, f.body) << route.what << ", " << f.what;
    }
  }
}

// A site that answers late or pauses mid-answer is waited for, whatever the limits on the
// client's own silence: those are for a client that says nothing, not for a site that takes
// its time.
TEST(LongWaits, ALateAnswerAndAPausingStreamAreWaitedFor) {
  AgentSession::Config config;
  config.extraEnv["TWK_AGENT_CLIENT_IDLE_TIMEOUT_MS"] = "300";
  config.extraEnv["TWK_AGENT_BODY_TIMEOUT_MS"] = "300";
  AgentSession session(config);
  session.start();
  expectOnEveryRoute(session,
                     {{"long poll", "/long-poll?ms=1000", {}, true, "answered late"},
                      {"long poll with a body",
                       "/long-poll?ms=1000",
                       {"--data-binary", "question"},
                       true,
                       "answered late"},
                      {"events", "/events?gap=1000", {}, true, "data: one\n\ndata: two\n\n"}});
}

// Past its own limit a response that stands still is cut; the wait for its head is not
// bound by that limit.
TEST(LongWaits, AResponseQuietPastTheStreamIdleLimitIsCut) {
  AgentSession::Config config;
  config.extraEnv["TWK_AGENT_STREAM_IDLE_TIMEOUT_MS"] = "400";
  AgentSession session(config);
  session.start();
  expectOnEveryRoute(session, {{"events", "/events?gap=2000", {}, false, "data: one\n\n"},
                               {"long poll", "/long-poll?ms=1000", {}, true, "answered late"}});
}

// A site that refuses an upload from its head alone, before the body is sent: the client gets
// the site's answer, not an error of the agent's.
TEST(EarlyAnswers, AnUploadRefusedBeforeItsBodyGetsTheSitesAnswer) {
  AgentSession session;
  session.start();
  const auto file = session.dir() / "upload.bin";
  writeText(file, std::string(64 * 1024 * 1024, 'u'));
  for (const auto& route : kRoutes) {
    auto r = session.curl(route.options +
                          std::vector<std::string>{"--data-binary", "@" + file.string(),
                                                   urlFor(session, route, "/refuse-upload")});
    EXPECT_EQ(r.status, "404") << route.what << ": " << r.err;
    EXPECT_EQ(r.body, "not here\n") << route.what;
  }
  // The agent carries on, on the same sites.
  for (const auto& route : kRoutes) {
    auto r =
        session.curl(route.options + std::vector<std::string>{urlFor(session, route, "/hello")});
    EXPECT_EQ(r.status, "200") << route.what << ": " << r.err;
  }
}

// A fully qualified name ("www.blocked.test.") is the same site: its leaf, its verdict and its
// block page are those of the name without the dot, whichever way the name arrives.
TEST(TrailingDot, AFullyQualifiedNameIsJudgedAndCertifiedWithoutItsDot) {
  AgentSession session;
  session.start();
  const std::vector<std::string> page = {"-H", "Accept: text/html"};
  struct Case {
    const char* what;
    std::string url;
  };
  const std::vector<Case> blocked = {
      {"CONNECT target and Host", session.httpsUrl("www.blocked.test.", "/hello")},
      {"absolute-form target", session.httpUrl("www.blocked.test.", "/hello")},
  };
  for (const auto& c : blocked) {
    auto r = session.curl(page + std::vector<std::string>{c.url});
    // curl checks the leaf against the name without the dot, as browsers do.
    ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.status, "403") << c.what;
    EXPECT_NE(r.body.find("www.blocked.test is paused"), std::string::npos) << c.what << r.body;
  }
  EXPECT_TRUE(session.httpsSite().requests().empty());
  EXPECT_TRUE(session.plainSite().requests().empty());

  // An allowed one reaches its site, which sees the Host the client sent.
  auto allowed = session.curl({session.httpsUrl("upstream.test.", "/hello")});
  ASSERT_EQ(allowed.exitCode, 0) << allowed.err;
  EXPECT_EQ(allowed.body, "hello GET upstream.test.:" + std::to_string(session.httpsSite().port()));

  // The name in the ClientHello and in :authority; and :authority alone, behind a TLS name
  // that is allowed.
  for (const char* tlsName : {"www.blocked.test.", "upstream.test"}) {
    TestH2Client client(session.proxyPort(), tlsName, session.httpsSite().port(),
                        session.rootCertPath());
    ASSERT_EQ(client.protocol(), "h2") << tlsName;
    const auto id = client.submit("GET", "www.blocked.test.", "/hello", {{"accept", "text/html"}});
    ASSERT_TRUE(client.runUntilClosed(id, 10s)) << tlsName;
    EXPECT_EQ(client.response(id).status, 403u) << tlsName;
    EXPECT_NE(client.response(id).body.find("www.blocked.test is paused"), std::string::npos)
        << tlsName << ": " << client.response(id).body;
  }
}

}  // namespace
}  // namespace twk::agent::test
