#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace twk::host::certs {

// The outcome of an external tool, its output read up to kMaxToolOutput.
struct ToolResult {
    enum class Outcome { Succeeded, Failed, Dismissed, HelperMissing, ToolMissing };
    Outcome outcome = Outcome::Failed;
    int exitCode = -1;
    QString output; // standard output and error, merged
    bool ok() const { return outcome == Outcome::Succeeded; }
};

constexpr qsizetype kMaxToolOutput = 64 * 1024;

// The absolute path of `program`: itself when absolute, else found on PATH.
QString resolveProgram(const QString &program);

// Runs `program` with an argument vector, never through a shell; blocks until
// it ends or `timeoutMs` passes (then it is killed).
ToolResult runTool(const QString &program, const QStringList &arguments, int timeoutMs = 60'000);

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
    static constexpr int kPromptTimeoutMs = 10 * 60'000;

    explicit PkexecAdministratorHelper(
        QString pkexec = QStringLiteral("pkexec"), std::optional<bool> runAsRoot = std::nullopt);
    ToolResult run(const QString &program, const QStringList &arguments) override;
    // pkexec asks at every run; root runs the tool itself.
    bool asksForPassword() const override { return !root_; }

private:
    QString pkexec_;
    bool root_;
};

} // namespace twk::host::certs
