#pragma once

#include "areas/browser_area.h"
#include "areas/certificate_area.h"
#include "areas/daemon_area.h"
#include "areas/setup_area.h"
#include "host_operations.h"

namespace twk::host {

// The extensions channel's operations, each handed to the area it belongs
// to. Holds no state beyond the areas.
class HostAreas : public HostOperations {
public:
    explicit HostAreas(QString twkSocketPath)
        : setup(std::move(twkSocketPath))
    { }

    SetupArea setup;
    DaemonArea daemons;
    CertificateArea certificates;
    BrowserArea browsers;

    void installSystemExtension(ChannelReply reply) override { setup.installSystemExtension(reply); }
    void systemExtensionState(ChannelReply reply) override { setup.systemExtensionState(reply); }
    void awaitSystemExtensionEnabled(qint64 timeoutSeconds, ChannelReply reply) override
    {
        setup.awaitSystemExtensionEnabled(timeoutSeconds, reply);
    }
    void cancelAwaitSystemExtensionEnabled(ChannelReply reply) override
    {
        setup.cancelAwaitSystemExtensionEnabled(reply);
    }
    void installDaemon(ChannelReply reply) override { daemons.installDaemon(reply); }
    void forceDaemonReregister(ChannelReply reply) override { daemons.forceDaemonReregister(reply); }
    void awaitDaemonApproval(qint64 timeoutSeconds, ChannelReply reply) override
    {
        daemons.awaitDaemonApproval(timeoutSeconds, reply);
    }
    void cancelAwaitDaemonApproval(ChannelReply reply) override { daemons.cancelAwaitDaemonApproval(reply); }
    void installCertificate(const QString &pem, ChannelReply reply) override
    {
        certificates.installCertificate(pem, reply);
    }
    void certificatePasswordPrompts(ChannelReply reply) override { certificates.certificatePasswordPrompts(reply); }
    void startProxy(ChannelReply reply) override { setup.startProxy(reply); }
    void stopProxy(ChannelReply reply) override { setup.stopProxy(reply); }
    void openSystemPreferences(const MethodCall &call, ChannelReply reply) override
    {
        setup.openSystemPreferences(call, reply);
    }
    void listRunningBrowsers(ChannelReply reply) override { browsers.listRunningBrowsers(reply); }
    void terminateBrowsers(const QStringList &bundleIds, ChannelReply reply) override
    {
        browsers.terminateBrowsers(bundleIds, reply);
    }
    void activateApplication(const QString &bundleId, ChannelReply reply) override
    {
        browsers.activateApplication(bundleId, reply);
    }
    void checkSetupStatus(ChannelReply reply) override { setup.checkSetupStatus(reply); }
    void detectFirefox(ChannelReply reply) override { browsers.detectFirefox(reply); }
    void importCertificateIntoFirefox(const QString &pem, const QStringList &ids, ChannelReply reply) override
    {
        certificates.importCertificateIntoFirefox(pem, ids, reply);
    }
};

} // namespace twk::host
