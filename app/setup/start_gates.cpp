#include "start_gates.h"

namespace twk::setup {

Task<Done> showFirefoxWarningIfNeeded(QObject *screen)
{
    Q_UNUSED(screen);
    return Task<Done>::ready(Done {});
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
    Q_UNUSED(screen);
    Q_UNUSED(focusSessionId);
    return Task<Done>::ready(Done {});
}

Task<int> BrowserPromptStateRepository::clearAll() const
{
    const std::unique_ptr<startup::PreferenceStore> store = open_ ? open_() : nullptr;
    if (!store)
        return Task<int>::failed(Error::program(QStringLiteral("The preference store could not be opened")));
    int removed = 0;
    const QStringList keys = store->keys();
    for (const QString &key : keys) {
        if (!key.startsWith(kStatePrefix))
            continue;
        if (!store->remove(key))
            return Task<int>::failed(Error::program(QStringLiteral("Could not remove ") + key));
        if (!key.startsWith(kStampPrefix))
            ++removed;
    }
    return Task<int>::ready(removed);
}

} // namespace twk::setup
