#include "platform/certs/administrator_helper.h"

#include "../daemon/fake_tools.h"

#include <gtest/gtest.h>

using namespace twk::host::certs;
using namespace twk::host::testing;

TEST(AdministratorHelper, RootRunsTheToolDirectlyOthersThroughPkexec)
{
    QTemporaryDir root;
    const QString log = root.filePath("log");
    writeScript(root.filePath("pkexec"), QStringLiteral("echo \"pkexec $*\" >> '%1'\nexec \"$@\"").arg(log));
    writeScript(root.filePath("tool"), QStringLiteral("echo \"tool $*\" >> '%1'\necho done").arg(log));

    ToolResult direct =
        PkexecAdministratorHelper(root.filePath("absent-pkexec"), true).run(root.filePath("tool"), {"a b"});
    EXPECT_TRUE(direct.ok());
    EXPECT_EQ(direct.text(), "done");
    EXPECT_EQ(readText(log), "tool a b\n");

    QFile::remove(log);
    ToolResult viaPkexec =
        PkexecAdministratorHelper(root.filePath("pkexec"), false).run(root.filePath("tool"), {"; rm -rf /"});
    EXPECT_TRUE(viaPkexec.ok());
    EXPECT_EQ(readText(log), "pkexec " + root.filePath("tool") + " ; rm -rf /\ntool ; rm -rf /\n");
}

TEST(AdministratorHelper, OutcomesOfPkexecAndMissingTools)
{
    QTemporaryDir root;
    writeScript(root.filePath("dismissing-pkexec"), "exit 126");
    writeScript(root.filePath("failing-pkexec"), "echo 'Not authorized' >&2\nexit 127");
    writeScript(root.filePath("tool"), "exit 0");
    struct {
        QString pkexec;
        QString tool;
        ToolResult::Outcome outcome;
    } cases[] = {
        {root.filePath("dismissing-pkexec"), root.filePath("tool"), ToolResult::Outcome::Dismissed},
        {root.filePath("failing-pkexec"), root.filePath("tool"), ToolResult::Outcome::Failed},
        {root.filePath("absent-pkexec"), root.filePath("tool"), ToolResult::Outcome::HelperMissing},
        {root.filePath("dismissing-pkexec"), root.filePath("absent-tool"), ToolResult::Outcome::ToolMissing},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PkexecAdministratorHelper(c.pkexec, false).run(c.tool, {}).outcome, c.outcome)
            << c.pkexec.toStdString() << " " << c.tool.toStdString();
    EXPECT_EQ(PkexecAdministratorHelper(root.filePath("failing-pkexec"), false).run(root.filePath("tool"), {}).text(),
        "Not authorized");
}

TEST(AdministratorHelper, ToolOutputIsBounded)
{
    QTemporaryDir root;
    writeScript(root.filePath("chatty"), "head -c 1000000 /dev/zero | tr '\\0' x\nexit 2");
    const ToolResult r =
        PkexecAdministratorHelper(root.filePath("absent-pkexec"), true).run(root.filePath("chatty"), {});
    EXPECT_EQ(r.outcome, ToolResult::Outcome::Failed);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_LE(r.out.size(), twk::host::tools::kMaxToolOutput);
    EXPECT_GT(r.out.size(), 0u);
    EXPECT_TRUE(r.outputCut);
}
