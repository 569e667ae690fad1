#include "start_gates.h"

#include "browsers/close_browsers_prompt.h"

namespace twk::setup {

Task<bool> setupGate(QObject *screen)
{
    Q_UNUSED(screen);
    return Task<bool>::ready(true);
}

Task<Done> openSetupWizard(root::AppNavigator *navigator)
{
    Q_UNUSED(navigator);
    return Task<Done>::failed(Error::program(QStringLiteral("The set-up wizard is not available yet.")));
}

Task<Done> promptCloseRunningBrowsers(QObject *screen, const std::optional<QString> &focusSessionId)
{
    return promptCloseRunningBrowsers(browserPromptScopeOf(screen), focusSessionId);
}

} // namespace twk::setup
