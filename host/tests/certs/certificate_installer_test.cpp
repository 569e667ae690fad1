#include "platform/certs/certificate_installer.h"

#include "../daemon/fake_tools.h"
#include "twk/testing/test_pki.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>

using namespace twk::host::certs;
using namespace twk::host::testing;

namespace {

// Fake pkexec, update-ca-certificates and certutil noting their argument
// vectors. A file "pkexec-exit-<tool>" makes pkexec exit with the status it
// holds, printing "pkexec-exit-<tool>.msg" first.
class CertificateInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(root.filePath("tmp")));
        const QString log = root.filePath("argv.log");
        const QString record = QStringLiteral(
            "printf '%2|' >> '%1'; for a in \"$@\"; do printf '%s|' \"$a\"; done >> '%1'; echo >> '%1'\n")
                                   .arg(log);
        writeScript(root.filePath("pkexec"),
            record.arg("pkexec") +
                QStringLiteral("f='%1/pkexec-exit-'\"$(basename \"$1\")\"\n"
                               "if [ -f \"$f\" ]; then cat \"$f.msg\" 2>/dev/null; "
                               "exit \"$(cat \"$f\")\"; fi\nexec \"$@\"")
                    .arg(root.path()));
        writeScript(root.filePath("update-ca-certificates"), record.arg("refresh") + "exit 0");
        writeScript(root.filePath("certutil"), record.arg("certutil") + "exit 0");
        settings.trustDir = root.filePath("trust");
        settings.refresh = root.filePath("update-ca-certificates");
        settings.certutil = root.filePath("certutil");
        settings.nssDb = root.filePath("nssdb");
        settings.tempDir = root.filePath("tmp");
        settings.pkexec = root.filePath("pkexec");
    }

    std::optional<InstallError> install(const QString &pem)
    {
        CertificateInstaller installer(settings, std::make_shared<PkexecAdministratorHelper>(settings.pkexec, false));
        return installer.install(pem);
    }
    void pkexecExits(const QString &tool, int status, const QByteArray &message = {})
    {
        QFile f(root.filePath("pkexec-exit-" + tool));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(status));
        f.close();
        QFile m(root.filePath("pkexec-exit-" + tool + ".msg"));
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        m.write(message);
    }
    QStringList calls() const { return readText(root.filePath("argv.log")).split('\n', Qt::SkipEmptyParts); }
    QStringList leftovers() const { return QDir(settings.tempDir).entryList({"twk-ca-*"}, QDir::Files); }

    QTemporaryDir root;
    TrustStoreSettings settings;
    const QString pem = QString::fromStdString(twk::testing::TestCa("Tarnwick").certPem());
};

} // namespace

TEST_F(CertificateInstallerTest, InstallsIntoTheTrustDirectoryRefreshesAndAddsToNss)
{
    ASSERT_FALSE(install(pem));
    EXPECT_EQ(certificateDer(readText(settings.certificatePath())), certificateDer(pem));
    const QStringList log = calls();
    ASSERT_EQ(log.size(), 5) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith("pkexec|/")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("/install|-D|-m|0644|" + settings.tempDir + "/twk-ca-"));
    EXPECT_TRUE(log[0].endsWith(".crt|" + settings.certificatePath() + "|"));
    EXPECT_EQ(log[1], "pkexec|" + settings.refresh + "|");
    EXPECT_EQ(log[2], "refresh|");
    // The NSS database is the user's own: no administrator rights.
    EXPECT_EQ(log[3], "certutil|-N|--empty-password|-d|sql:" + settings.nssDb + "|");
    EXPECT_TRUE(log[4].startsWith("certutil|-A|-d|sql:" + settings.nssDb + "|-n|Tarnwick|-t|C,,|-i|"))
        << log[4].toStdString();
    EXPECT_TRUE(leftovers().isEmpty());

    // What the set-up step tells the user: one password per pkexec run, none as root.
    const auto pkexecRuns =
        std::count_if(log.begin(), log.end(), [](const QString &l) { return l.startsWith("pkexec|"); });
    EXPECT_EQ(CertificateInstaller(settings, std::make_shared<PkexecAdministratorHelper>(settings.pkexec, false))
                  .passwordPrompts(),
        pkexecRuns);
    EXPECT_EQ(CertificateInstaller(settings, std::make_shared<PkexecAdministratorHelper>(settings.pkexec, true))
                  .passwordPrompts(),
        0);
}

TEST_F(CertificateInstallerTest, AcceptedForms)
{
    QString crlf = pem;
    crlf.replace("\n", "\r\n");
    QString bare = pem;
    bare.remove("-----BEGIN CERTIFICATE-----").remove("-----END CERTIFICATE-----");
    for (const QString &form : {pem, crlf, bare, bare.remove('\n')})
        EXPECT_EQ(certificateDer(form), certificateDer(pem)) << form.toStdString();
    EXPECT_FALSE(certificateDer(pem).value_or(QByteArray()).isEmpty());
}

TEST_F(CertificateInstallerTest, ParseFailuresInstallNothingAndLeaveNoTemporaryFile)
{
    QString spaced = pem;
    spaced.replace("\n", "\n ");
    QString tabbed = pem;
    tabbed.insert(pem.indexOf('\n') + 5, '\t');
    const QByteArray der = certificateDer(pem).value();
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"empty", ""},
        {"spaces", spaced},
        {"tab", tabbed},
        {"not base64", "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n"},
        {"base64 of no certificate", QString::fromLatin1(QByteArray("hello world").toBase64())},
        {"trailing bytes", QString::fromLatin1((der + QByteArray("xx")).toBase64())},
        {"truncated", QString::fromLatin1(der.left(der.size() / 2).toBase64())},
    };
    for (const auto &c : cases) {
        const auto error = install(c.text);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code, "CERT_PARSE_FAILED") << c.name;
        EXPECT_EQ(error->message, "Invalid certificate data") << c.name;
        EXPECT_TRUE(leftovers().isEmpty()) << c.name;
    }
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_FALSE(QFile::exists(settings.certificatePath()));
}

TEST_F(CertificateInstallerTest, AdministratorOutcomesBecomeTheirErrors)
{
    struct Case {
        const char *name;
        QString tool;
        int status;
        QByteArray output;
        QString code;
        QString message;
        bool certificateStays;
    };
    const std::vector<Case> cases {
        {"prompt dismissed", "install", 126, {}, "CERT_AUTH_CANCELLED", "User cancelled authorization", false},
        {"copy failed", "install", 1, "install: cannot create regular file", "CERT_ADD_FAILED",
            "install: cannot create regular file", false},
        {"copy failed silently", "install", 1, {}, "CERT_ADD_FAILED", "Unknown error", false},
        {"refresh dismissed", "update-ca-certificates", 126, {}, "CERT_AUTH_CANCELLED", "User cancelled authorization",
            true},
        {"refresh failed", "update-ca-certificates", 3, {}, "CERT_TRUST_FAILED",
            "SecTrustSettingsSetTrustSettings failed: 3", true},
    };
    for (const Case &c : cases) {
        QFile::remove(settings.certificatePath());
        for (const QString &f : QDir(root.path()).entryList({"pkexec-exit-*"}))
            QFile::remove(root.filePath(f));
        pkexecExits(c.tool, c.status, c.output);
        const auto error = install(pem);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code, c.code) << c.name;
        EXPECT_EQ(error->message, c.message) << c.name;
        EXPECT_EQ(QFile::exists(settings.certificatePath()), c.certificateStays) << c.name;
        EXPECT_TRUE(leftovers().isEmpty()) << c.name;
    }
}

TEST_F(CertificateInstallerTest, MissingPkexecOrCertutilAndAnUnwritableTemporaryDirectory)
{
    settings.pkexec = root.filePath("no-pkexec");
    auto error = install(pem);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, "CERT_SCRIPT_FAILED");
    EXPECT_EQ(error->message, "Failed to create AppleScript");
    EXPECT_TRUE(leftovers().isEmpty());

    // Without certutil Chromium-family browsers would not trust the root:
    // refused before the administrator is asked for anything.
    settings.pkexec = root.filePath("pkexec");
    settings.certutil = root.filePath("no-certutil");
    error = install(pem);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, "CERTUTIL_MISSING");
    EXPECT_EQ(error->message, "certutil was not found. Install the NSS tools (libnss3-tools) and try again.");
    EXPECT_TRUE(calls().isEmpty()) << calls().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(settings.certificatePath()));

    settings.tempDir = root.filePath("absent");
    error = install(pem);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, "CERT_WRITE_FAILED");
    EXPECT_FALSE(error->message.isEmpty());
}

TEST_F(CertificateInstallerTest, AnNssDatabaseCertutilCannotWriteFailsTheInstallation)
{
    struct Case {
        const char *name;
        const char *failing; // the certutil operation that fails
        QString message;
    };
    const QList<Case> cases {
        {"database not created", "-N", "could not create the NSS database " + settings.nssDb + ": locked"},
        {"root not added", "-A", "certutil could not add the root to " + settings.nssDb + ": locked"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeScript(root.filePath("certutil"),
            QStringLiteral("[ \"$1\" = %1 ] && { echo locked; exit 255; }\nexit 0").arg(c.failing));
        const auto error = install(pem);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, "CERT_NSS_FAILED");
        EXPECT_EQ(error->message, c.message);
        // The system store keeps it; a retry adds it to the database.
        EXPECT_TRUE(QFile::exists(settings.certificatePath()));
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(CertificateInstallerTest, ProfileImportGoesOnlyIntoExistingProfileDatabases)
{
    const QString withDb = root.filePath("profiles/a.default");
    const QString withoutDb = root.filePath("profiles/b.unused");
    const QString failing = root.filePath("profiles/c.locked");
    for (const QString &dir : {withDb, withoutDb, failing})
        ASSERT_TRUE(QDir().mkpath(dir));
    for (const QString &dir : {withDb, failing})
        writeScript(QDir(dir).filePath("cert9.db"), {});
    // certutil fails for the locked profile only.
    writeScript(root.filePath("certutil"),
        QStringLiteral("printf 'certutil|' >> '%1'; for a in \"$@\"; do printf '%s|' \"$a\"; done >> '%1'; "
                       "echo >> '%1'\ncase \"$*\" in *c.locked*) echo locked; exit 255;; esac\n")
            .arg(root.filePath("argv.log")));

    const auto outcome = importIntoGeckoProfiles(settings, pem, {withDb, withoutDb, failing});
    const auto *result = std::get_if<ProfileImportResult>(&outcome);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->imported, QStringList {withDb});
    EXPECT_EQ(result->failed, QStringList {failing});
    const QStringList log = calls();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("certutil|-A|-d|sql:" + withDb + "|-n|Tarnwick|-t|C,,|-i|")) << log[0].toStdString();
    // No database is created where none was: that folder is no profile.
    EXPECT_FALSE(QFileInfo::exists(QDir(withoutDb).filePath("cert9.db")));
    EXPECT_TRUE(leftovers().isEmpty());

    struct Case {
        const char *name;
        QString pem;
        QString certutil;
        QString code;
    } cases[] = {
        {"not a certificate", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
            root.filePath("certutil"), "CERT_PARSE_FAILED"},
        {"no certutil", pem, root.filePath("no-certutil"), "CERTUTIL_MISSING"},
    };
    for (const Case &c : cases) {
        settings.certutil = c.certutil;
        const auto failed = importIntoGeckoProfiles(settings, c.pem, {withDb});
        const auto *error = std::get_if<InstallError>(&failed);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code, c.code) << c.name;
    }
}
