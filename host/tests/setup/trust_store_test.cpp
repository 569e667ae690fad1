#include "setup_fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "twk/testing/test_pki.h"

using namespace twk::host::setup;
using namespace twk::host::setup::test;

namespace {

using twk::testing::Subject;

// A self-signed certificate with the given subject entries, as PEM.
QByteArray makePem(const Subject &subject)
{
    return QByteArray::fromStdString(twk::testing::TestCa(subject).certPem());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(TrustStore, ParsesEveryCertificateOfABundleAndNothingOfGarbage)
{
    const QByteArray bundle = makePem({{"CN", "Tarnwick"}}) + makePem({{"O", "Example"}, {"CN", "Other Root"}});
    const auto certs = DirectoryTrustStore::parsePem(bundle);
    ASSERT_EQ(certs.size(), 2);
    EXPECT_EQ(certs[0].commonName, QStringLiteral("Tarnwick"));
    EXPECT_EQ(certs[0].subjectSummary, QStringLiteral("CN=Tarnwick"));
    EXPECT_EQ(certs[1].commonName, QStringLiteral("Other Root"));
    EXPECT_TRUE(certs[1].subjectSummary.contains("O=Example"));
    EXPECT_FALSE(certs[0].trustSettings.has_value());

    for (const QByteArray &bad : {QByteArray(), QByteArray("not a certificate"),
             QByteArray("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")})
        EXPECT_TRUE(DirectoryTrustStore::parsePem(bad).isEmpty()) << bad.constData();
    // A damaged entry after a good one keeps the good one.
    EXPECT_EQ(
        DirectoryTrustStore::parsePem(makePem({{"CN", "Tarnwick"}}) + "-----BEGIN CERTIFICATE-----\n!!\n").size(), 1);
}

TEST(TrustStore, FindsTheRootByCommonNameOrSubject)
{
    struct Case {
        const char *name;
        Subject subject;
        bool found;
    };
    const QList<Case> cases {
        {"common name", {{"CN", "Tarnwick"}}, true},
        {"subject in lower case with further words", {{"O", "tarnwick focus labs"}, {"CN", "Root"}}, true},
        {"common name that begins with the name", {{"CN", "Tarnwick Root CA"}}, true},
        {"another root", {{"O", "Example"}, {"CN", "Example Root"}}, false},
        {"no subject at all", {}, false},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        writeFile(dir.filePath("nested/root.crt"), makePem(c.subject));
        LogCollector log;
        DirectoryTrustStore store(dir.path(), QString(), log.sink());
        EXPECT_EQ(isTWKRootCAInstalled(store, log.sink()), c.found) << c.name;
        EXPECT_EQ(log.count("[CACheck] domain=admin: 1 cert(s) with trust settings"), 1) << c.name;
        if (c.found)
            EXPECT_EQ(log.count("[CACheck]   trust settings nil → trusted (default)"), 1) << c.name;
        else
            EXPECT_EQ(log.count("[CACheck] No matching trusted cert in admin or user domain"), 1) << c.name;
    }
}

TEST(TrustStore, SkipsDamagedFilesAndProbesTheUserDomain)
{
    QTemporaryDir admin, user;
    writeFile(admin.filePath("broken.crt"), "-----BEGIN CERTIFICATE-----\ngarbage\n-----END CERTIFICATE-----\n");
    writeFile(admin.filePath("readme.txt"), makePem({{"CN", "Tarnwick"}})); // not a certificate file name
    writeFile(user.filePath("Tarnwick.pem"), makePem({{"CN", "Tarnwick"}}));
    LogCollector log;
    DirectoryTrustStore store(admin.path(), user.path(), log.sink());
    EXPECT_TRUE(isTWKRootCAInstalled(store, log.sink()));
    EXPECT_TRUE(log.hasPrefix("[CACheck]   skipped "));
    EXPECT_EQ(log.count("[CACheck] domain=admin: 0 cert(s) with trust settings"), 1);
    EXPECT_EQ(log.count("[CACheck] domain=user: 1 cert(s) with trust settings"), 1);
    EXPECT_EQ(log.count("[CACheck]   cert 0: CN='Tarnwick' summary='CN=Tarnwick' cnStatus=0"), 1);
}

TEST(TrustStore, MissingDirectoryReadsAsNoTrustSettings)
{
    QTemporaryDir dir;
    LogCollector log;
    DirectoryTrustStore store(dir.filePath("absent"), QString(), log.sink());
    EXPECT_FALSE(isTWKRootCAInstalled(store, log.sink()));
    EXPECT_EQ(log.lines(),
        (QStringList {"[CACheck] Probing trust domains for Tarnwick root CA",
            "[CACheck] domain=admin: empty (errSecNoTrustSettings)",
            "[CACheck] domain=user: empty (errSecNoTrustSettings)",
            "[CACheck] No matching trusted cert in admin or user domain"}));
}

TEST(TrustCheck, TrustSettingsDecideWhetherAMatchCounts)
{
    using Settings = std::optional<QList<QVariantMap>>;
    struct Case {
        const char *name;
        Settings settings;
        int copyStatus;
        bool trusted;
        const char *line;
    };
    const QList<Case> cases {
        {"no settings", std::nullopt, 0, true, "[CACheck]   trust settings nil → trusted (default)"},
        {"empty settings", QList<QVariantMap> {}, 0, true, "[CACheck]   trust settings empty → trusted (default)"},
        {"trust as root", QList<QVariantMap> {{{"kSecTrustSettingsResult", 3}}, {{"kSecTrustSettingsResult", 1}}}, 0,
            true, "[CACheck]   entry has trustRoot result → trusted"},
        {"deny only", QList<QVariantMap> {{{"kSecTrustSettingsResult", 3}}}, 0, false,
            "[CACheck]   matched cert but no trustRoot in settings"},
        {"no result key", QList<QVariantMap> {{{"kSecTrustSettingsPolicy", 1}}}, 0, false,
            "[CACheck]   matched cert but no trustRoot in settings"},
        {"result as text", QList<QVariantMap> {{{"kSecTrustSettingsResult", "1"}}}, 0, false,
            "[CACheck]   matched cert but no trustRoot in settings"},
        {"settings unreadable", std::nullopt, -50, false, "[CACheck]   matched cert: trust copy status=-50"},
    };
    for (const Case &c : cases) {
        FakeTrustStore store;
        TrustedCertificate cert {"Tarnwick", 0, "CN=Tarnwick", c.copyStatus, c.settings};
        TrustedCertificate other {"Other", 0, "CN=Other", 0, std::nullopt};
        store.listings[TrustDomain::Admin] = {0, {other, cert}};
        LogCollector log;
        EXPECT_EQ(isTWKRootCAInstalled(store, log.sink()), c.trusted) << c.name;
        EXPECT_EQ(log.count(c.line), 1) << c.name;
        // A match that is not trusted goes on to the user domain.
        EXPECT_EQ(log.count("[CACheck] domain=user: empty (errSecNoTrustSettings)"), c.trusted ? 0 : 1) << c.name;
    }
}

TEST(TrustCheck, AFailedListingIsReportedWithItsStatus)
{
    FakeTrustStore store;
    store.listings[TrustDomain::Admin] = {-1, {}};
    LogCollector log;
    EXPECT_FALSE(checkTrustDomain(store, TrustDomain::Admin, "admin", log.sink()));
    EXPECT_EQ(log.lines(), QStringList {"[CACheck] domain=admin: SecTrustSettingsCopyCertificates failed status=-1"});
}
