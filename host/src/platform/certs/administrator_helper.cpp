#include "platform/certs/administrator_helper.h"

#include "platform/tools/qt_tool_request.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace twk::host::certs {

QString resolveProgram(const QString &program)
{
    if (program.isEmpty())
        return {};
    if (QFileInfo(program).isAbsolute())
        return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

PkexecAdministratorHelper::PkexecAdministratorHelper(
    QString pkexec, std::optional<bool> runAsRoot, std::shared_ptr<tools::ToolRunner> runner)
    : pkexec_(std::move(pkexec))
    , root_(runAsRoot.value_or(::geteuid() == 0))
    , runner_(std::move(runner))
{ }

ToolResult PkexecAdministratorHelper::run(const QString &program, const QStringList &arguments)
{
    // pkexec resets PATH, so the tool goes to it as an absolute path.
    const QString tool = resolveProgram(program);
    if (tool.isEmpty()) {
        ToolResult missing;
        missing.error = program.toStdString() + " not found";
        return missing;
    }
    if (root_)
        return runner_->run(tools::toolRequest(tool, arguments, kPromptTimeout));
    if (resolveProgram(pkexec_).isEmpty()) {
        ToolResult missing;
        missing.outcome = ToolResult::Outcome::HelperMissing;
        missing.error = pkexec_.toStdString() + " not found";
        return missing;
    }
    ToolResult result = runner_->run(tools::toolRequest(pkexec_, QStringList {tool} + arguments, kPromptTimeout));
    if (result.outcome == ToolResult::Outcome::Failed && result.exitCode == kPkexecDismissed)
        result.outcome = ToolResult::Outcome::Dismissed;
    return result;
}

} // namespace twk::host::certs
