#include "capture_reach.h"

#include <QCoreApplication>

namespace twk::setup {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("twk::setup::SetupWizard", text);
}

} // namespace

QString captureReachText(std::optional<common::CaptureMechanism> mechanism, const QString &reason)
{
    if (!mechanism)
        return {};
    switch (*mechanism) {
    case common::CaptureMechanism::Redirector:
        return tr("Sessions filter every program you run: their web connections go through Tarnwick.");
    case common::CaptureMechanism::DesktopProxy:
        return tr("Sessions filter the programs that follow GNOME's proxy settings. Programs with a proxy setting "
                  "of their own (Firefox set to \"No proxy\", Chromium started with --no-proxy-server) and programs "
                  "that open their own connections are not filtered.");
    case common::CaptureMechanism::None:
        break;
    }
    const QString why = reason.isEmpty()
        ? tr("Tarnwick cannot filter a session on this computer: the background service cannot redirect web "
             "traffic, and GNOME's proxy settings cannot be switched.")
        : reason;
    return why + QLatin1Char(' ') + tr("A session would filter nothing, so none can start.");
}

} // namespace twk::setup
