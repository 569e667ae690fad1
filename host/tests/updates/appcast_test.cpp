/*
 * Checks feed parsing, version ordering and the choice of an update on in-memory data, with no
 * network or files. The parsing tests wrap item markup with feed() and look at both the items and
 * the error text that parseAppcast returns. The ordering and selection tests run tables of cases,
 * and selection builds its items directly so that it does not depend on the parser.
 */
#include "platform/updates/appcast.h"

#include <gtest/gtest.h>

using namespace twk::host::updates;

namespace {

// Binds the twk prefix as well as adding the rss and channel elements; without that binding the
// prefixed names in the items would not be valid namespaced XML.
QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:twk=\"https://brackwell.com/xmlns/tarnwick-appcast\">"
           "<channel><title>Tarnwick</title>" +
        items + "</channel></rss>";
}

} // namespace

TEST(Appcast, ReadsItemsWithTheirEnclosureAndProperties)
{
    // An Ed25519 signature is 64 bytes long. The feed carries it as base64, and the parsed item
    // must hold the decoded bytes.
    const QByteArray sig = QByteArray(64, 'x').toBase64();
    const AppcastParse p = parseAppcast(feed("<item><title>Tarnwick 2.1</title><twk:version>42</twk:version>"
                                             "<twk:shortVersionString>2.1.0</twk:shortVersionString>"
                                             "<enclosure url=\"https://example.invalid/T-42.tar.gz\" length=\"1234\" "
                                             "type=\"application/gzip\" twk:edSignature=\"" +
        sig +
        "\"/>"
        "<twk:property name=\"setup_required\" type=\"boolean\">true</twk:property>"
        "<twk:property name=\"count\" type=\"integer\">3</twk:property>"
        "<twk:property name=\"note\"> Yes </twk:property></item>"
        // Without a version or an archive an item can be no update.
        "<item><title>broken</title><enclosure url=\"https://example.invalid/x\"/></item>"
        "<item><twk:version>43</twk:version></item>"));
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    // Three items go in and one comes out, yet error stays empty: an unusable item is dropped
    // without spoiling the rest of the feed.
    ASSERT_EQ(p.items.size(), 1u);
    const AppcastItem &i = p.items[0];
    EXPECT_EQ(i.version, "42");
    EXPECT_EQ(i.displayVersion(), "2.1.0");
    EXPECT_EQ(i.archiveUrl, QUrl("https://example.invalid/T-42.tar.gz"));
    EXPECT_EQ(i.length, 1234);
    EXPECT_EQ(i.signature, QByteArray(64, 'x'));
    EXPECT_EQ(i.properties.value("setup_required"), QVariant(true));
    EXPECT_EQ(i.properties.value("count"), QVariant(3LL));
    // A property without a type attribute stays a string and keeps its spaces; trimming is left to
    // whoever interprets it.
    EXPECT_EQ(i.properties.value("note"), QVariant(" Yes "));
}

TEST(Appcast, RejectsMalformedFeeds)
{
    for (const QByteArray &bad : {QByteArray(""), QByteArray("not xml at all"), QByteArray("<html><body/></html>"),
             QByteArray("<rss version=\"2.0\"></rss>"), feed("<item><twk:version>1</item>"),
             QByteArray("<rss><channel><item>")}) {
        EXPECT_FALSE(parseAppcast(bad).error.isEmpty()) << bad.toStdString();
    }
    // A signature that is no base64 counts as no signature.
    const AppcastParse p = parseAppcast(
        feed("<item><twk:version>2</twk:version><enclosure url=\"http://h/a\" twk:edSignature=\"@@@\"/></item>"));
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_TRUE(p.items[0].signature.isEmpty());
    // -1 stands for an enclosure that announces no length.
    EXPECT_EQ(p.items[0].length, -1);
}

TEST(Appcast, ComparesVersions)
{
    struct Case {
        const char *a;
        const char *b;
        int expected;
    };
    const Case cases[] = {
        {"2", "1", 1},
        {"1", "2", -1},
        {"1", "1", 0},
        {"1.10", "1.9", 1},
        {"1.0", "1", 0},
        {"1.0.1", "1.0", 1},
        {"10", "9", 1},
        {"1.2.3", "1.2.4", -1},
        {"1.0", "1.0b1", 1},
        {" 3 ", "3", 0},
        {"2.0-beta", "2.0-alpha", 1},
    };
    // Parts compare as numbers, so 1.10 is above 1.9, and a missing part counts as zero, so 1.0
    // equals 1. The result must be exactly -1, 0 or 1, not just carry the right sign.
    for (const Case &c : cases)
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(Appcast, PicksTheNewestNewerItem)
{
    auto item = [](const char *v) { return AppcastItem {"", v, "", QUrl("http://h/a"), -1, {}, {}}; };
    const std::vector<AppcastItem> items = {item("5"), item("7"), item("6"), item("3")};
    struct Case {
        const char *current;
        const char *expected; // empty: none
    };
    // The newest item, 7, sits in the middle of the list, so position cannot decide. From 4 the
    // choice skips 5 and 6; from 7 or 8 there is nothing, as equal is not newer.
    for (const Case &c : {Case {"4", "7"}, Case {"6", "7"}, Case {"7", ""}, Case {"8", ""}}) {
        const auto u = newestUpdate(items, c.current);
        EXPECT_EQ(u ? u->version : QString(), QString(c.expected)) << c.current;
    }
    EXPECT_FALSE(newestUpdate({}, "1"));
}
