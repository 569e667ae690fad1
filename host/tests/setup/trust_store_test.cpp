#include "../certs/fake_certutil.h"
#include "platform/certs/nss_database.h"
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

QByteArray keyOf(const QByteArray &pem)
{
    return DirectoryTrustStore::parsePem(pem).value(0).publicKey;
}

// An NSS database that holds `pem` under our nickname.
std::shared_ptr<FakeNssDatabase> holding(const QByteArray &pem)
{
    auto nss = std::make_shared<FakeNssDatabase>();
    nss->pem = pem;
    return nss;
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
        const QByteArray pem = makePem(c.subject);
        writeFile(dir.filePath("nested/root.crt"), pem);
        LogCollector log;
        DirectoryTrustStore store(dir.path(), QString(), log.sink());
        EXPECT_EQ(isTWKRootCAInstalled(store, keyOf(pem), *holding(pem), log.sink()), c.found) << c.name;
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
    const QByteArray root = makePem({{"CN", "Tarnwick"}});
    writeFile(user.filePath("Tarnwick.pem"), root);
    LogCollector log;
    DirectoryTrustStore store(admin.path(), user.path(), log.sink());
    EXPECT_TRUE(isTWKRootCAInstalled(store, keyOf(root), *holding(root), log.sink()));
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
    EXPECT_FALSE(isTWKRootCAInstalled(store, QByteArray("key"), *holding({}), log.sink()));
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
    const QByteArray root = makePem({{"CN", "Tarnwick"}});
    for (const Case &c : cases) {
        FakeTrustStore store;
        TrustedCertificate cert {"Tarnwick", 0, "CN=Tarnwick", c.copyStatus, c.settings, keyOf(root)};
        TrustedCertificate other {"Other", 0, "CN=Other", 0, std::nullopt, {}};
        store.listings[TrustDomain::Admin] = {0, {other, cert}};
        LogCollector log;
        EXPECT_EQ(isTWKRootCAInstalled(store, keyOf(root), *holding(root), log.sink()), c.trusted) << c.name;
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
    EXPECT_FALSE(checkTrustDomain(store, TrustDomain::Admin, "admin", QByteArray("key"), log.sink()));
    EXPECT_EQ(log.lines(), QStringList {"[CACheck] domain=admin: SecTrustSettingsCopyCertificates failed status=-1"});
}

// The root counts only as the daemon's own (same key), in the system store
// and in the user's NSS database, which Chromium-family browsers trust.
TEST(TrustCheck, TheDaemonsRootInTheStoreAndInTheNssDatabase)
{
    const QByteArray root = makePem({{"CN", "Tarnwick"}});
    const QByteArray stale = makePem({{"CN", "Tarnwick"}}); // an earlier root, of another key
    struct Case {
        const char *name;
        QList<QByteArray> store;
        QList<QByteArray> nss;
        bool certutil;
        bool installed;
        QString line;
    };
    const QString db = "[CACheck] NSS database ";
    const QList<Case> cases {
        {"in both", {root}, {root}, true, true, "holds the daemon's root"},
        {"missing from the NSS database", {root}, {}, true, false, "no root named Tarnwick"},
        {"no certutil", {root}, {root}, false, false, twk::host::certs::certutilMissingMessage()},
        {"stale root in the store", {stale}, {root}, true, false,
            "[CACheck]   matched cert has another key than the daemon's root: stale"},
        {"stale root in the NSS database", {root}, {stale}, true, false,
            "1 root(s) named Tarnwick, none of the daemon's key"},
        {"stale beside the daemon's, in both", {stale, root}, {stale, root}, true, true, "holds the daemon's root"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir trust;
        for (int i = 0; i < c.store.size(); ++i)
            writeFile(trust.filePath(QStringLiteral("root-%1.crt").arg(i)), c.store[i]);
        twk::host::testing::FakeCertutil certutil;
        for (const QByteArray &pem : c.nss)
            certutil.hold(pem);
        twk::host::certs::CertutilNssDatabase nss(
            c.certutil ? certutil.program() : trust.filePath("no-certutil"), certutil.db());
        LogCollector log;
        DirectoryTrustStore store(trust.path(), QString(), log.sink());
        EXPECT_EQ(isTWKRootCAInstalled(store, keyOf(root), nss, log.sink()), c.installed);
        const QStringList lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(c.line); }))
            << lines.join('\n').toStdString();
    }
    // Without the daemon's root there is nothing to compare with.
    QTemporaryDir trust;
    writeFile(trust.filePath("Tarnwick.crt"), root);
    LogCollector log;
    DirectoryTrustStore store(trust.path(), QString(), log.sink());
    EXPECT_FALSE(isTWKRootCAInstalled(store, std::nullopt, *holding(root), log.sink()));
    EXPECT_EQ(log.count("[CACheck] The daemon's root certificate cannot be read: no root to compare with"), 1);
}

TEST(TrustCheck, TheDaemonsRootIsTheFirstReadableCertificate)
{
    QTemporaryDir dir;
    const QByteArray first = makePem({{"CN", "Tarnwick"}});
    const QByteArray second = makePem({{"CN", "Tarnwick"}});
    writeFile(dir.filePath("garbage.pem"), "not a certificate");
    writeFile(dir.filePath("first.pem"), first);
    writeFile(dir.filePath("second.pem"), second);
    const QString absent = dir.filePath("absent.pem");
    EXPECT_EQ(
        readRootPublicKey({absent, dir.filePath("garbage.pem"), dir.filePath("first.pem"), dir.filePath("second.pem")}),
        keyOf(first));
    EXPECT_EQ(readRootPublicKey({absent, dir.filePath("second.pem")}), keyOf(second));
    EXPECT_FALSE(readRootPublicKey({absent, dir.filePath("garbage.pem")}));
    EXPECT_FALSE(readRootPublicKey({}));
}
