#include "start_gates.h"

#include "browsers/close_browsers_prompt.h"

namespace twk::setup {

Task<bool> setupGate(QObject *screen)
{
    Q_UNUSED(screen);
    return Task<bool>::ready(true);
}

Task<Done> showFirefoxWarningIfNeeded(QObject *screen)
{
    Q_UNUSED(screen);
    return Task<Done>::ready(Done {});
}

Task<Done> openSetupWizard(root::AppNavigator *navigator)
{
    Q_UNUSED(navigator);
    return Task<Done>::failed(Error::program(QStringLiteral("The set-up wizard is not available yet.")));
}

Task<BrowserWarningsSummary> summarizeBrowserWarnings(root::ProviderContainer &container)
{
    Q_UNUSED(container);
    // Until browser detection exists the settings row shows its fallback.
    return Task<BrowserWarningsSummary>::failed(
        Error::program(QStringLiteral("Browser detection is not available yet.")));
}

QUrl browserWarningsPanelUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Setup/qml/BrowserWarningsPanel.qml"));
}

Task<Done> promptCloseRunningBrowsers(QObject *screen, const std::optional<QString> &focusSessionId)
{
    return promptCloseRunningBrowsers(browserPromptScopeOf(screen), focusSessionId);
}

} // namespace twk::setup
