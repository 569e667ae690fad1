#pragma once

#include <QString>
#include <QStringList>

namespace twk::host::setup {

// The outcome of one external program, its output bounded.
struct ToolResult {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QString errorText; // a short description when it did not start or failed
    bool ok() const { return started && exitCode == 0; }
};

// Runs `program` with an argument vector, never a shell.
ToolResult runTool(const QString &program, const QStringList &arguments, int timeoutMs = 10000);

// The desktop's proxy settings: the Linux stand-in for the redirector's traffic
// capture. `apply` remembers the user's settings and switches to ours,
// `restore` puts back what it remembered.
class DesktopProxy {
public:
    virtual ~DesktopProxy() = default;

    virtual bool available() = 0;
    virtual bool apply(QString *error) = 0;
    virtual bool restore(QString *error) = 0;
    // Settings of the user are remembered: ours are applied now.
    virtual bool hasRemembered() = 0;
};

// gsettings with the schema org.gnome.system.proxy. The remembered settings are
// kept in a file, so a host that ended mid-session still restores them, and a
// second apply never mistakes our own settings for the user's.
class GsettingsDesktopProxy : public DesktopProxy {
public:
    static inline const QString kSchema = QStringLiteral("org.gnome.system.proxy");

    GsettingsDesktopProxy(QString program, QString savedPath);

    bool available() override;
    bool apply(QString *error) override;
    bool restore(QString *error) override;
    bool hasRemembered() override;

private:
    bool set(const QString &schema, const QString &key, const QString &value, QString *error);

    QString program_;
    QString savedPath_;
};

} // namespace twk::host::setup
