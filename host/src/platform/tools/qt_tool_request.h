#pragma once

#include "platform/tools/tool_runner.h"

#include <QString>
#include <QStringList>

namespace twk::host::tools {

inline std::vector<std::string> argumentVector(const QString &program, const QStringList &arguments)
{
    std::vector<std::string> argv {program.toStdString()};
    for (const QString &a : arguments)
        argv.push_back(a.toStdString());
    return argv;
}

// A request in the host's Qt words; output merged, as the host reports a
// tool's complaint whichever stream it chose.
inline ToolRequest toolRequest(
    const QString &program, const QStringList &arguments, std::chrono::milliseconds timeout = std::chrono::minutes(1))
{
    ToolRequest request;
    request.argv = argumentVector(program, arguments);
    request.timeout = timeout;
    request.mergeOutput = true;
    return request;
}

inline QString toolText(const ToolResult &result)
{
    return QString::fromStdString(result.text());
}

} // namespace twk::host::tools
