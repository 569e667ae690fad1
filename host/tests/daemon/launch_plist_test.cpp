#include "platform/daemon/launch_plist.h"

#include "fake_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace twk::host::daemon;
using twk::host::testing::readText;

namespace {

QString plistWith(const QString &body)
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>%1</dict></plist>\n")
        .arg(body);
}

} // namespace

TEST(LaunchPlist, TheStagedPlistNamesTheBundledDaemon)
{
    const auto plist = readLaunchPlist(QStringLiteral(TWK_TEST_LAUNCH_PLIST), QStringLiteral("/opt/Tarnwick.app"));
    ASSERT_TRUE(plist);
    EXPECT_EQ(plist->label, QStringLiteral("com.brackwell.tarnwick.twk_daemon"));
    EXPECT_EQ(plist->program, QStringLiteral("/opt/Tarnwick.app/Contents/MacOS/twk-daemon"));
    EXPECT_TRUE(plist->arguments.isEmpty());
    EXPECT_TRUE(plist->keepAlive);
    EXPECT_EQ(launchPlistPath(QStringLiteral("/opt/Tarnwick.app")),
        QStringLiteral("/opt/Tarnwick.app/Contents/Library/LaunchDaemons/com.brackwell.tarnwick.twk_daemon.plist"));
}

TEST(LaunchPlist, ReadsProgramArgumentsAndKeepAliveForms)
{
    struct Case {
        const char *name;
        QString body;
        std::optional<LaunchPlist> expected;
    };
    const QString label = QStringLiteral("<key>Label</key><string>x.y</string>");
    const std::vector<Case> cases {
        {"absolute Program, arguments",
            label +
                "<key>Program</key><string>/usr/bin/d</string><key>ProgramArguments</key><array>"
                "<string>d</string><string>--flag</string><string>two words</string></array>",
            LaunchPlist {"x.y", "/usr/bin/d", {"--flag", "two words"}, false}},
        {"KeepAlive dictionary",
            label +
                "<key>Program</key><string>/d</string><key>KeepAlive</key><dict>"
                "<key>SuccessfulExit</key><false/></dict>",
            LaunchPlist {"x.y", "/d", {}, true}},
        {"KeepAlive false", label + "<key>Program</key><string>/d</string><key>KeepAlive</key><false/>",
            LaunchPlist {"x.y", "/d", {}, false}},
        {"BundleProgram", label + "<key>BundleProgram</key><string>Contents/MacOS/d</string>",
            LaunchPlist {"x.y", "/b/Contents/MacOS/d", {}, false}},
        {"no label", "<key>Program</key><string>/d</string>", std::nullopt},
        {"no program", label, std::nullopt},
        {"relative program", label + "<key>Program</key><string>d</string>", std::nullopt},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("p.plist"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(plistWith(c.body).toUtf8());
        f.close();
        const auto got = readLaunchPlist(path, QStringLiteral("/b"));
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got)
            continue;
        EXPECT_EQ(got->label, c.expected->label) << c.name;
        EXPECT_EQ(got->program, c.expected->program) << c.name;
        EXPECT_EQ(got->arguments, c.expected->arguments) << c.name;
        EXPECT_EQ(got->keepAlive, c.expected->keepAlive) << c.name;
    }
}

TEST(LaunchPlist, MissingOrMalformedFilesReadAsNothing)
{
    QTemporaryDir dir;
    EXPECT_FALSE(readLaunchPlist(dir.filePath("absent.plist"), "/b"));
    const QString path = dir.filePath("bad.plist");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<plist><dict><key>Label</key><string>x");
    f.close();
    EXPECT_FALSE(readLaunchPlist(path, "/b"));
}
