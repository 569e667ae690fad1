#pragma once

#include "platform/tools/tool_runner.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace twk::host::certs {

using tools::ToolResult;

// The absolute path of `program`: itself when absolute, else found on PATH.
QString resolveProgram(const QString &program);

// Runs a tool with administrator rights.
class AdministratorHelper {
public:
    virtual ~AdministratorHelper() = default;
    virtual ToolResult run(const QString &program, const QStringList &arguments) = 0;
    // Whether each run asks the user for the administrator's password.
    virtual bool asksForPassword() const { return true; }
};

// Directly when this process is root, else through pkexec (exit status 126:
// the user dismissed the prompt).
class PkexecAdministratorHelper : public AdministratorHelper {
public:
    static constexpr int kPkexecDismissed = 126;
    // The prompt waits for a person.
    static constexpr std::chrono::minutes kPromptTimeout {10};

    explicit PkexecAdministratorHelper(QString pkexec = QStringLiteral("pkexec"),
        std::optional<bool> runAsRoot = std::nullopt,
        std::shared_ptr<tools::ToolRunner> runner = tools::systemToolRunner());
    ToolResult run(const QString &program, const QStringList &arguments) override;
    // pkexec asks at every run; root runs the tool itself.
    bool asksForPassword() const override { return !root_; }

private:
    QString pkexec_;
    bool root_;
    std::shared_ptr<tools::ToolRunner> runner_;
};

} // namespace twk::host::certs
