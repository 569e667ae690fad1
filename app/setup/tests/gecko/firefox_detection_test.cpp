#include "channels/method_channel.h"
#include "gecko/firefox_detection.h"
#include "gecko/firefox_installation.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace twk::setup {
namespace {

using channels::ChannelError;
using channels::ChannelResult;

QVariantMap entry(const char *id, const char *path, const char *variant)
{
    QVariantMap m {{"name", "n"}};
    if (id)
        m.insert("id", QString::fromUtf8(id));
    if (path)
        m.insert("path", QString::fromUtf8(path));
    if (variant)
        m.insert("variant", QString::fromUtf8(variant));
    return m;
}

class FirefoxDetection : public ::testing::Test {
protected:
    FirefoxDetection() { QLoggingCategory::setFilterRules(QStringLiteral("twk.setup.gecko.debug=true")); }
    test::LogCapture log {"twk.setup.gecko"};
};

TEST_F(FirefoxDetection, ReadsTheHostsEntriesByTheirRules)
{
    struct Case {
        const char *what;
        QVariantList reply;
        QStringList expected; // id|path|variant of each kept entry
    };
    const Case cases[] = {
        {"every known word", {entry("a", "/a", "librewolf"), entry("b", "/b", "torBrowser")},
            {"a|/a|FirefoxVariant.librewolf", "b|/b|FirefoxVariant.torBrowser"}},
        {"an unknown word, a word of the wrong case, none",
            {entry("a", "/a", "chromium"), entry("b", "/b", "Firefox"), entry("c", "/c", nullptr)},
            {"a|/a|FirefoxVariant.unknown", "b|/b|FirefoxVariant.unknown", "c|/c|FirefoxVariant.unknown"}},
        {"entries without an id are dropped", {entry(nullptr, "/a", "firefox"), entry("", "/b", "firefox")}, {}},
        {"repeats of id and path keep the first, in the host's order",
            {entry("f", "/one", "firefox"), entry("f", "/two", "firefox"), entry("f", "/one", "zen"),
                entry("f", nullptr, "firefox"), entry("f", nullptr, "waterfox")},
            {"f|/one|FirefoxVariant.firefox", "f|/two|FirefoxVariant.firefox", "f|null|FirefoxVariant.firefox"}},
    };
    for (const Case &c : cases) {
        QStringList read;
        for (const FirefoxInstallation &i : readFirefoxInstallations(ChannelResult::success(c.reply)))
            read << i.id + "|" + i.path.value_or("null") + "|" + textForm(i.variant);
        EXPECT_EQ(read, c.expected) << c.what;
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(FirefoxDetection, MissingTextsAreNullAndAnEmptyIdOrNameIsEmpty)
{
    QVariantMap bare {{"id", "org.mozilla.firefox"}, {"variant", "firefox"}, {"version", QVariant()}};
    const FirefoxInstallations read = readFirefoxInstallations(ChannelResult::success(QVariantList {bare}));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].name, QString());
    EXPECT_FALSE(read[0].path);
    EXPECT_FALSE(read[0].version);
    EXPECT_EQ(read[0].textForm(),
        "FirefoxInstallation(id: org.mozilla.firefox, name: , variant: FirefoxVariant.firefox, path: null, "
        "version: null)");
}

TEST_F(FirefoxDetection, FailuresReadAsNoneAndOnlyTheHostsErrorsAreLogged)
{
    struct Case {
        const char *what;
        ChannelResult reply;
        const char *logged; // the start of the one line, or none
    };
    const Case cases[] = {
        {"a null reply", ChannelResult::success(QVariant()), nullptr},
        {"a host without the handler", ChannelResult::notImplemented(), nullptr},
        {"a channel error", ChannelResult::failure(ChannelError {"BUSY", "host busy", {}}),
            "detectFirefox failed: host busy"},
        {"a reply that is not a list", ChannelResult::success(QVariantMap {}), "detectFirefox unexpected error: "},
        {"an id that is not a text",
            ChannelResult::success(QVariantList {QVariantMap {{"id", 7}, {"variant", "firefox"}}}),
            "detectFirefox unexpected error: "},
    };
    for (const Case &c : cases) {
        log.clear();
        EXPECT_TRUE(readFirefoxInstallations(c.reply).isEmpty()) << c.what;
        if (!c.logged) {
            EXPECT_TRUE(log.lines().isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(log.lines().size(), 1) << c.what;
        EXPECT_TRUE(log.lines()[0].startsWith(QString::fromUtf8(c.logged))) << log.lines()[0].toStdString();
    }
}

TEST_F(FirefoxDetection, AsksTheHostForDetectFirefoxWithoutArguments)
{
    channels::ChannelMessenger messenger;
    QStringList calls;
    messenger.setMethodCallHandler(QStringLiteral("com.brackwell.tarnwick/extensions"),
        [&](const channels::MethodCall &call, channels::ChannelReply reply) {
            calls << call.method + (call.arguments.isValid() ? "(args)" : "");
            reply.success(QVariantList {entry("org.mozilla.firefox", "/usr/lib/firefox", "firefox")});
        });
    QObject context;
    const auto found = test::outcome(detectFirefoxInstallations(&messenger, &context));
    ASSERT_TRUE(found && found->ok());
    EXPECT_EQ(calls, QStringList {"detectFirefox"});
    ASSERT_EQ(found->value().size(), 1);
    EXPECT_EQ(found->value()[0].variant, FirefoxVariant::firefox);

    // No host at all: nothing found, nothing said.
    const auto none = test::outcome(detectFirefoxInstallations(nullptr, &context));
    ASSERT_TRUE(none && none->ok());
    EXPECT_TRUE(none->value().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(FirefoxInstallationModel, NamesTextFormsAndEquality)
{
    const std::pair<FirefoxVariant, const char *> names[] = {
        {FirefoxVariant::firefox, "Firefox"},
        {FirefoxVariant::librewolf, "LibreWolf"},
        {FirefoxVariant::waterfox, "Waterfox"},
        {FirefoxVariant::zen, "Zen Browser"},
        {FirefoxVariant::torBrowser, "Tor Browser"},
        {FirefoxVariant::mullvadBrowser, "Mullvad Browser"},
        {FirefoxVariant::paleMoon, "Pale Moon"},
        {FirefoxVariant::basilisk, "Basilisk"},
        {FirefoxVariant::iceCat, "IceCat"},
        {FirefoxVariant::seaMonkey, "SeaMonkey"},
        {FirefoxVariant::unknown, "Gecko-based browser"},
    };
    for (const auto &[variant, name] : names) {
        EXPECT_EQ(geckoBrowserDisplayName(variant), QString::fromUtf8(name));
        // The text form names the member, and the member's word reads back.
        const QString member = textForm(variant).mid(QStringLiteral("FirefoxVariant.").size());
        EXPECT_EQ(firefoxVariantFromWord(member), variant) << member.toStdString();
    }
    EXPECT_EQ(textForm(FirefoxWarningOutcome::skipped), "FirefoxWarningOutcome.skipped");

    FirefoxInstallation a {"org.mozilla.firefox", "Firefox", "/usr/lib/firefox", "128.0", FirefoxVariant::firefox};
    FirefoxInstallation renamed = a;
    renamed.name = "Firefox ESR";
    renamed.version = std::nullopt;
    EXPECT_EQ(a, renamed) << "name and version take no part";
    FirefoxInstallation moved = a;
    moved.path = std::nullopt;
    EXPECT_FALSE(a == moved);
    EXPECT_EQ(a.textForm(),
        "FirefoxInstallation(id: org.mozilla.firefox, name: Firefox, variant: FirefoxVariant.firefox, path: "
        "/usr/lib/firefox, version: 128.0)");
}

} // namespace
} // namespace twk::setup
