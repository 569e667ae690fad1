#include "platform/certs/system_settings.h"

#include "twk/common/environment.h"

#include "platform/certs/administrator_helper.h"
#include "platform/tools/qt_tool_request.h"

#include <QFileInfo>

namespace twk::host::certs {

QString desktopPanelFor(const QString &pane, const QString &anchor)
{
    // On Linux the network extension's work is done by the proxy settings.
    if (anchor.contains(QLatin1String("NetworkExtension")) || pane.contains(QLatin1String("NetworkExtension")))
        return QStringLiteral("network");
    if (pane.contains(QLatin1String("LoginItems")))
        return kLoginItemsPanel;
    static const QList<QPair<QString, QString>> kPanes {
        {QStringLiteral("com.apple.preference.security"), QStringLiteral("privacy")},
        {QStringLiteral("com.apple.preference.network"), QStringLiteral("network")},
        {QStringLiteral("com.apple.preference.general"), QStringLiteral("info-overview")},
        {QStringLiteral("com.apple.preferences.users"), QStringLiteral("user-accounts")},
    };
    for (const auto &[macPane, panel] : kPanes)
        if (pane == macPane)
            return panel;
    return {};
}

DesktopSettingsOpener::DesktopSettingsOpener(std::optional<QString> command, std::shared_ptr<tools::ToolRunner> runner)
    : command_(command.value_or(qEnvironmentVariable(common::kEnvSettingsOpener)))
    , runner_(std::move(runner))
{ }

bool DesktopSettingsOpener::open(const QString &panel)
{
    // Left running: the settings window is the user's to close.
    const auto start = [this](const QString &program, const QStringList &args) {
        tools::DetachedRequest request;
        request.argv = tools::argumentVector(program, args);
        return runner_->startDetached(request).pid != 0;
    };
    const QStringList panelArg = panel.isEmpty() ? QStringList() : QStringList {panel};
    if (!command_.isEmpty()) {
        const QString program = resolveProgram(command_);
        return !program.isEmpty() && start(program, panelArg);
    }
    if (const QString gnome = resolveProgram(QStringLiteral("gnome-control-center")); !gnome.isEmpty())
        return start(gnome, panelArg);
    if (const QString kde = resolveProgram(QStringLiteral("systemsettings")); !kde.isEmpty()) {
        static const QHash<QString, QString> kModules {
            {QStringLiteral("network"), QStringLiteral("kcm_proxy")},
            {QStringLiteral("applications"), QStringLiteral("kcm_autostart")},
            {QStringLiteral("user-accounts"), QStringLiteral("kcm_users")},
        };
        const QString module = kModules.value(panel);
        return start(kde, module.isEmpty() ? QStringList() : QStringList {module});
    }
    return false;
}

} // namespace twk::host::certs
