#include "start_gates.h"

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
