#include "setup_steps.h"

#include "controller/setup_controller.h"

namespace twk::setup {

QString setupStepPageName(SetupStepPage page)
{
    switch (page) {
    case SetupStepPage::welcome:
        return QStringLiteral("WelcomeStepPage");
    case SetupStepPage::networkExtension:
        return QStringLiteral("NetworkExtensionStepPage");
    case SetupStepPage::backgroundService:
        return QStringLiteral("BackgroundServiceStepPage");
    case SetupStepPage::certificateAuthority:
        return QStringLiteral("CertificateAuthorityStepPage");
    case SetupStepPage::proxy:
        return QStringLiteral("ProxyStepPage");
    case SetupStepPage::allSet:
        return QStringLiteral("AllSetStepPage");
    }
    return {};
}

QList<SetupStep> buildSetupSteps(const SetupController &controller)
{
    const SetupController *c = &controller;
    const bool everythingDone = c->neDone() && c->daemonDone() && c->caDone() && c->proxyDone();
    return {
        {SetupStepPage::welcome, [] { return true; }, true},
        {SetupStepPage::networkExtension, [c] { return c->neDone(); }, !c->neDone()},
        {SetupStepPage::backgroundService, [c] { return c->daemonDone(); }, !c->daemonDone()},
        {SetupStepPage::certificateAuthority, [c] { return c->caDone(); }, !c->caDone()},
        // The proxy is started by this wizard exactly when it enables the extension.
        {SetupStepPage::proxy, [c] { return c->proxyDone(); }, !c->neDone()},
        {SetupStepPage::allSet, [] { return true; }, !everythingDone},
    };
}

} // namespace twk::setup
