#include "platform/certs/administrator_helper.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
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

ToolResult runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    ToolResult result;
    const QString path = resolveProgram(program);
    if (path.isEmpty()) {
        result.outcome = ToolResult::Outcome::ToolMissing;
        result.output = QStringLiteral("%1 not found").arg(program);
        return result;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(path, arguments);
    if (!process.waitForStarted()) {
        result.outcome = ToolResult::Outcome::ToolMissing;
        result.output = process.errorString();
        return result;
    }
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        const QByteArray chunk = process.readAll();
        if (out.size() < kMaxToolOutput)
            out += chunk.left(kMaxToolOutput - out.size());
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("%1 did not finish in time").arg(program);
        return result;
    }
    const QByteArray rest = process.readAll();
    if (out.size() < kMaxToolOutput)
        out += rest.left(kMaxToolOutput - out.size());
    result.output = QString::fromUtf8(out).trimmed();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.outcome = result.exitCode == 0 ? ToolResult::Outcome::Succeeded : ToolResult::Outcome::Failed;
    return result;
}

PkexecAdministratorHelper::PkexecAdministratorHelper(QString pkexec, std::optional<bool> runAsRoot)
    : pkexec_(std::move(pkexec))
    , root_(runAsRoot.value_or(::geteuid() == 0))
{ }

ToolResult PkexecAdministratorHelper::run(const QString &program, const QStringList &arguments)
{
    // pkexec resets PATH, so the tool goes to it as an absolute path.
    const QString tool = resolveProgram(program);
    if (tool.isEmpty()) {
        ToolResult missing;
        missing.outcome = ToolResult::Outcome::ToolMissing;
        missing.output = QStringLiteral("%1 not found").arg(program);
        return missing;
    }
    if (root_)
        return runTool(tool, arguments, kPromptTimeoutMs);
    if (resolveProgram(pkexec_).isEmpty()) {
        ToolResult missing;
        missing.outcome = ToolResult::Outcome::HelperMissing;
        missing.output = QStringLiteral("%1 not found").arg(pkexec_);
        return missing;
    }
    ToolResult result = runTool(pkexec_, QStringList {tool} + arguments, kPromptTimeoutMs);
    if (result.outcome == ToolResult::Outcome::Failed && result.exitCode == kPkexecDismissed)
        result.outcome = ToolResult::Outcome::Dismissed;
    return result;
}

} // namespace twk::host::certs
