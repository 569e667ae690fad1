#include "platform/daemon/systemd_service_manager.h"

#include "platform/daemon/daemon_registration.h"

#include "fake_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace twk::host::daemon;
using namespace twk::host::testing;
using twk::host::certs::PkexecAdministratorHelper;

namespace {

// Fake pkexec and systemctl that note their argument vectors, one line per
// call with "|" after each argument; a file "dismiss-<tool>-<first argument>"
// makes pkexec answer the dismissed status for that call.
class SystemdBackEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        bundle = root.filePath("Tarnwick.app");
        ASSERT_TRUE(QDir().mkpath(bundle + "/Contents/Library/LaunchDaemons"));
        ASSERT_TRUE(QDir().mkpath(root.filePath("units")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TWK_TEST_LAUNCH_PLIST), launchPlistPath(bundle)));
        const QString log = root.filePath("argv.log");
        writeScript(root.filePath("pkexec"),
            QStringLiteral(
                "printf 'pkexec|' >> '%1'; for a in \"$@\"; do printf '%s|' \"$a\"; done >> '%1'; echo >> '%1'\n"
                "[ -f '%2/dismiss-'\"$(basename \"$1\")-$2\" ] && exit 126\nexec \"$@\"")
                .arg(log, root.path()));
        writeScript(root.filePath("systemctl"),
            QStringLiteral("printf 'systemctl|' >> '%1'; for a in \"$@\"; do printf '%s|' \"$a\"; done >> '%1'; "
                           "echo >> '%1'\n"
                           "case \"$1\" in\n"
                           "  enable) echo enabled > '%2/state' ;;\n"
                           "  disable) echo disabled > '%2/state' ;;\n"
                           "  is-enabled) cat '%2/state' 2>/dev/null || echo disabled; exit 1 ;;\n"
                           "esac\nexit 0")
                .arg(log, root.path()));
        settings.bundlePath = bundle;
        settings.systemdUnitDir = root.filePath("units");
        settings.systemctl = root.filePath("systemctl");
        settings.pkexec = root.filePath("pkexec");
    }

    SystemdServiceManager make()
    {
        return SystemdServiceManager(settings, std::make_shared<PkexecAdministratorHelper>(settings.pkexec, false));
    }
    QStringList calls() const { return readText(root.filePath("argv.log")).split('\n', Qt::SkipEmptyParts); }
    QString unitPath() const { return root.filePath("units/com.brackwell.tarnwick.twk_daemon.service"); }

    QTemporaryDir root;
    QString bundle;
    ServiceManagerSettings settings;
};

} // namespace

TEST_F(SystemdBackEnd, RegisteringWritesTheUnitFromThePlistAndEnablesIt)
{
    auto m = make();
    EXPECT_EQ(m.status(), ServiceStatus::NotRegistered);
    ASSERT_FALSE(m.registerService());
    const QString unit = readText(unitPath());
    EXPECT_TRUE(unit.contains(QStringLiteral("ExecStart=\"%1/Contents/MacOS/twk-daemon\"\n").arg(bundle)))
        << unit.toStdString();
    EXPECT_TRUE(unit.contains("Restart=always\n"));
    // In [Service], where systemd reads it: enough descriptors that idle
    // connections of local users cannot use them up.
    const auto service = unit.indexOf("\n[Service]\n");
    const auto limit = unit.indexOf("\nLimitNOFILE=65536\n");
    EXPECT_TRUE(service >= 0 && service < limit && limit < unit.indexOf("\n[Install]\n")) << unit.toStdString();
    EXPECT_TRUE(unit.contains("WantedBy=multi-user.target\n"));
    EXPECT_EQ(QFileInfo(unitPath()).permissions() & QFileDevice::WriteOther, 0);

    const QStringList log = calls();
    ASSERT_GE(log.size(), 4);
    // pkexec gets absolute programs; the staged unit is a private temporary file.
    EXPECT_TRUE(log[0].startsWith("pkexec|/")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("/install|-m|0644|")) << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith("|" + unitPath() + "|")) << log[0].toStdString();
    EXPECT_EQ(log[1], "pkexec|" + settings.systemctl + "|daemon-reload|");
    EXPECT_EQ(log[2], "systemctl|daemon-reload|");
    EXPECT_EQ(log[3], "pkexec|" + settings.systemctl + "|enable|--now|com.brackwell.tarnwick.twk_daemon.service|");
    EXPECT_EQ(m.status(), ServiceStatus::Enabled);
    EXPECT_EQ(calls().last(), "systemctl|is-enabled|com.brackwell.tarnwick.twk_daemon.service|");
}

TEST_F(SystemdBackEnd, DismissedPromptsFailOrLeaveTheUnitAwaitingApproval)
{
    auto m = make();
    QFile(root.filePath("dismiss-install--m")).open(QIODevice::WriteOnly);
    auto error = m.registerService();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kErrorAuthDismissed);
    EXPECT_EQ(DaemonRegistration::registerStep(m, false, {}).value("status"), "failed");
    EXPECT_EQ(m.status(), ServiceStatus::NotRegistered);
    QFile::remove(root.filePath("dismiss-install--m"));

    // The unit is written but enabling is refused: approval is still needed.
    QFile(root.filePath("dismiss-systemctl-enable")).open(QIODevice::WriteOnly);
    ASSERT_FALSE(m.registerService());
    EXPECT_TRUE(QFile::exists(unitPath()));
    EXPECT_EQ(m.status(), ServiceStatus::RequiresApproval);
    int opened = 0;
    const QVariantMap reply = DaemonRegistration::registerStep(m, false, [&] { ++opened; });
    EXPECT_EQ(reply.value("status"), "pendingApproval");
    EXPECT_EQ(opened, 1);
}

TEST_F(SystemdBackEnd, UnregisteringDisablesAndRemovesTheUnit)
{
    auto m = make();
    auto none = m.unregisterService();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->code, kErrorNotRegistered);
    ASSERT_FALSE(m.registerService());
    QFile::remove(root.filePath("argv.log"));
    ASSERT_FALSE(m.unregisterService());
    EXPECT_FALSE(QFile::exists(unitPath()));
    const QStringList log = calls();
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[0], "pkexec|" + settings.systemctl + "|disable|--now|com.brackwell.tarnwick.twk_daemon.service|");
    EXPECT_TRUE(log[2].contains("/rm|-f|--|" + unitPath() + "|")) << log[2].toStdString();
    EXPECT_EQ(m.status(), ServiceStatus::NotRegistered);
}

TEST_F(SystemdBackEnd, MissingPlistOrPkexecAreOrdinaryOutcomes)
{
    settings.pkexec = root.filePath("no-such-pkexec");
    auto noPkexec = make();
    auto error = noPkexec.registerService();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kErrorToolFailed);
    EXPECT_TRUE(error->message.contains("no-such-pkexec")) << error->message.toStdString();
    EXPECT_EQ(DaemonRegistration::registerStep(noPkexec, false, {}).value("status"), "failed");

    QFile::remove(launchPlistPath(bundle));
    EXPECT_EQ(noPkexec.status(), ServiceStatus::NotFound);
    EXPECT_EQ(DaemonRegistration::registerStep(noPkexec, false, {}).value("status"), "notFound");
}

TEST(SystemdUnit, ArgumentsAreQuotedAndLineBreaksRefused)
{
    LaunchPlist plist {"x", "/opt/a b/d", {"--name=%h", "$HOME", "say \"hi\""}, false};
    const auto unit = systemdUnitText(plist);
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->contains(R"(ExecStart="/opt/a b/d" "--name=%%h" "$$HOME" "say \"hi\"")"
                               "\n"))
        << unit->toStdString();
    EXPECT_TRUE(unit->contains("Restart=no\n"));
    plist.arguments << "two\nlines";
    EXPECT_FALSE(systemdUnitText(plist));
}
