#pragma once

#include "platform/setup/proxy_switch.h"
#include "platform/tools/tool_runner.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace twk::host::setup {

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

// gsettings with the schema org.gnome.system.proxy, over the proxy switch
// record (proxy_switch.h): a host that ended mid-session still has the user's
// settings restored, and a second apply never mistakes ours for theirs.
class GsettingsDesktopProxy : public DesktopProxy {
public:
    static inline const QString kSchema = QStringLiteral("org.gnome.system.proxy");

    GsettingsDesktopProxy(
        QString program, QString savedPath, std::shared_ptr<tools::ToolRunner> runner = tools::systemToolRunner());

    bool available() override;
    bool apply(QString *error) override;
    bool restore(QString *error) override;
    bool hasRemembered() override;

private:
    QString program_;
    ProxySwitchSettings settings_;
};

} // namespace twk::host::setup
