#pragma once

#include "channels/method_channel.h"

#include <QString>
#include <QStringList>

namespace twk::host {

using channels::ChannelReply;
using channels::MethodCall;

// The native operations behind the extensions channel. Every operation answers
// through its reply, exactly once, on the main thread.
class HostOperations {
public:
    virtual ~HostOperations() = default;

    virtual void installSystemExtension(ChannelReply reply) = 0;
    virtual void systemExtensionState(ChannelReply reply) = 0;
    virtual void awaitSystemExtensionEnabled(qint64 timeoutSeconds, ChannelReply reply) = 0;
    virtual void cancelAwaitSystemExtensionEnabled(ChannelReply reply) = 0;
    virtual void installDaemon(ChannelReply reply) = 0;
    virtual void forceDaemonReregister(ChannelReply reply) = 0;
    virtual void awaitDaemonApproval(qint64 timeoutSeconds, ChannelReply reply) = 0;
    virtual void cancelAwaitDaemonApproval(ChannelReply reply) = 0;
    virtual void installCertificate(const QString &pem, ChannelReply reply) = 0;
    virtual void certificatePasswordPrompts(ChannelReply reply) = 0;
    virtual void startProxy(ChannelReply reply) = 0;
    virtual void stopProxy(ChannelReply reply) = 0;
    virtual void openSystemPreferences(const MethodCall &call, ChannelReply reply) = 0;
    virtual void listRunningBrowsers(ChannelReply reply) = 0;
    virtual void terminateBrowsers(const QStringList &bundleIds, ChannelReply reply) = 0;
    virtual void activateApplication(const QString &bundleId, ChannelReply reply) = 0;
    virtual void checkSetupStatus(ChannelReply reply) = 0;
    virtual void detectFirefox(ChannelReply reply) = 0;
    // Not a macOS operation: on Linux the root can go straight into the
    // Gecko-family profiles of the browsers `ids` names, when the user asks.
    virtual void importCertificateIntoFirefox(const QString &pem, const QStringList &ids, ChannelReply reply) = 0;
};

} // namespace twk::host
