/*
 * Checks the text of the user agent, that it arrives with real requests, and how a response
 * exposes its body and headers. The request test runs end to end: it installs an override, builds
 * a client on a manager from the factory, and compares what a local fake server recorded.
 */
#include "net/http_client.h"
#include "net/user_agent.h"

#include "support/fake_http_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

using namespace twk;

TEST(UserAgent, NamesProductPlatformAndVersion)
{
    EXPECT_EQ(net::appUserAgent("2.0.1", "macOS"), QStringLiteral("Tarnwick/macOS V2.0.1"));
    EXPECT_EQ(net::appUserAgent("1.4.0", "Linux"), QStringLiteral("Tarnwick/Linux V1.4.0"));
#ifdef Q_OS_LINUX
    // The one-argument form fills in the platform itself, so this literal holds on Linux builds
    // alone.
    EXPECT_EQ(net::appUserAgent("1.4.0"), QStringLiteral("Tarnwick/Linux V1.4.0"));
#endif
}

TEST(UserAgent, EveryRequestOfTheFactorysClientsCarriesIt)
{
    test::FakeHttpServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const auto &) { return test::FakeHttpServer::json(200, "{}"); });
    // Installed before the manager is made, with a version of its own, so a match below must come
    // from this override.
    net::UserAgentOverride::install(net::appUserAgent("9.8.7"));

    QObject context;
    std::unique_ptr<QNetworkAccessManager> manager(net::HttpClientFactory::newManager(nullptr));
    net::HttpClient client(manager.get());
    int answered = 0;
    for (const char *path : {"/a", "/b"}) {
        client.send("GET", server.baseUrl().resolved(QUrl(path)), {}, {}, &context)
            .then(&context, [&](Result<net::HttpResponse> r) {
                EXPECT_TRUE(r.ok());
                ++answered;
            });
    }
    // Replies arrive through the event loop, and both are needed before the recorded requests are
    // counted.
    ASSERT_TRUE(test::waitUntil([&] { return answered == 2; }));
    ASSERT_EQ(server.requests().size(), 2);
    for (const auto &req : server.requests())
        EXPECT_EQ(req.header("user-agent"), QByteArray("Tarnwick/") + net::platformWord().toLatin1() + " V9.8.7");
}

TEST(HttpResponse, DecodesByCharsetAndLatin1ByDefault)
{
    net::HttpResponse r;
    // The bytes C3 A9 are one character in UTF-8 but two in Latin-1, so the same body reads as
    // four or five characters depending on the charset.
    r.body = QByteArray("caf\xc3\xa9");
    r.contentType = QStringLiteral("application/json; charset=utf-8");
    EXPECT_EQ(r.text(), QStringLiteral("café"));
    r.contentType = QStringLiteral("text/plain");
    EXPECT_EQ(r.text(), QString::fromLatin1("caf\xc3\xa9"));
    r.headers = {{"TwkToken", "abc"}};
    // The name was stored in mixed case, so this lookup must ignore case.
    EXPECT_EQ(r.header("twktoken"), QByteArray("abc"));
}
