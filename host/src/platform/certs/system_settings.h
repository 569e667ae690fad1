#pragma once

#include "platform/tools/tool_runner.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace twk::host::certs {

// The desktop settings panel nearest to a System Settings pane (GNOME panel
// names; KDE modules are derived from them). The empty text is the settings
// application at its default place.
QString desktopPanelFor(const QString &pane, const QString &anchor);

// The panel for the background service ("Login Items").
inline const QString kLoginItemsPanel = QStringLiteral("applications");

class SettingsOpener {
public:
    virtual ~SettingsOpener() = default;
    // False when no settings application can be started.
    virtual bool open(const QString &panel) = 0;
};

// TWK_SETTINGS_OPENER (run with the panel as its one argument) when set;
// else gnome-control-center, else KDE's systemsettings, found on PATH.
class DesktopSettingsOpener : public SettingsOpener {
public:
    explicit DesktopSettingsOpener(std::optional<QString> command = std::nullopt,
        std::shared_ptr<tools::ToolRunner> runner = tools::systemToolRunner());
    bool open(const QString &panel) override;

private:
    QString command_;
    std::shared_ptr<tools::ToolRunner> runner_;
};

} // namespace twk::host::certs
