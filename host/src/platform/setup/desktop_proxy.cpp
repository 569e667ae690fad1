#include "platform/setup/desktop_proxy.h"

#include "platform/tools/qt_tool_request.h"

namespace twk::host::setup {

GsettingsDesktopProxy::GsettingsDesktopProxy(
    QString program, QString savedPath, std::shared_ptr<tools::ToolRunner> runner)
    : program_(std::move(program))
    , settings_(ProxySwitchSettings::fromEnvironment(false))
{
    settings_.runner = std::move(runner);
    settings_.gsettingsProgram = program_.toStdString();
    settings_.recordPath = savedPath.toStdString();
}

bool GsettingsDesktopProxy::available()
{
    return settings_.runner
        ->run(tools::toolRequest(program_, {QStringLiteral("list-keys"), kSchema}, std::chrono::seconds(10)))
        .ok();
}

bool GsettingsDesktopProxy::apply(QString *error)
{
    const ProxySwitchResult r = switchDesktopProxy(settings_);
    if (!r.ok)
        *error = QString::fromStdString(r.error);
    return r.ok;
}

bool GsettingsDesktopProxy::hasRemembered()
{
    return hasProxySwitchRecord(settings_);
}

bool GsettingsDesktopProxy::restore(QString *error)
{
    const ProxySwitchResult r = restoreDesktopProxy(settings_);
    if (!r.ok)
        *error = QString::fromStdString(r.error);
    return r.ok;
}

} // namespace twk::host::setup
