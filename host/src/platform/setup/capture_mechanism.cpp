#include "platform/setup/capture_mechanism.h"

namespace twk::host::setup {

using common::CaptureMechanism;

CaptureDecision decideCaptureMechanism(
    std::optional<CaptureMechanism> daemonSays, const std::function<bool()> &desktopProxyWorks)
{
    CaptureDecision d;
    d.daemonSpoke = daemonSays.has_value();
    if (daemonSays == CaptureMechanism::Redirector) {
        d.mechanism = CaptureMechanism::Redirector;
        return d;
    }
    if (desktopProxyWorks && desktopProxyWorks()) {
        d.mechanism = CaptureMechanism::DesktopProxy;
        return d;
    }
    const QString daemon = d.daemonSpoke
        ? QStringLiteral("the background service cannot redirect web traffic (it does not run as root, or "
                         "nftables is missing)")
        : QStringLiteral("the background service is not running, so it cannot redirect web traffic");
    d.reason = QStringLiteral("Tarnwick cannot filter a session on this computer: %1, and GNOME's proxy settings "
                              "cannot be switched (gsettings or its org.gnome.system.proxy schema is missing).")
                   .arg(daemon);
    return d;
}

QString captureWord(CaptureMechanism mechanism)
{
    const std::string_view word = common::captureMechanismWord(mechanism);
    return QString::fromUtf8(word.data(), qsizetype(word.size()));
}

QString describeCapture(const CaptureDecision &decision)
{
    const QString word = captureWord(decision.mechanism);
    switch (decision.mechanism) {
    case CaptureMechanism::Redirector:
        return word + QStringLiteral(": every program of the session's user");
    case CaptureMechanism::DesktopProxy:
        return word + QStringLiteral(": programs that follow GNOME's proxy settings");
    case CaptureMechanism::None:
        break;
    }
    return word + QStringLiteral(": ") + decision.reason;
}

} // namespace twk::host::setup
