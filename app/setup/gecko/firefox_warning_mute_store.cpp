#include "firefox_warning_mute_store.h"

#include "root/provider_container.h"

namespace twk::setup {

namespace {

FirefoxWarningMuteStore::StoreOpener openerFor(const root::ProviderContainer &container)
{
    const QString path = container.config().preferencesPath;
    return [path]() { return std::make_unique<startup::PreferenceStore>(path); };
}

} // namespace

FirefoxWarningMuteStore::FirefoxWarningMuteStore(root::ProviderContainer &container)
    : FirefoxWarningMuteStore(openerFor(container), &container)
{ }

FirefoxWarningMuteStore::FirefoxWarningMuteStore(StoreOpener open, QObject *parent)
    : QObject(parent)
    , open_(std::move(open))
{ }

std::optional<QStringList> FirefoxWarningMuteStore::readIds(startup::PreferenceStore *store) const
{
    if (!store)
        return std::nullopt;
    return store->getStringList(kKey).value_or(QStringList());
}

bool FirefoxWarningMuteStore::writeIds(startup::PreferenceStore &store, const QStringList &ids)
{
    return ids.isEmpty() ? store.remove(kKey) : store.setValue(kKey, ids);
}

QSet<QString> FirefoxWarningMuteStore::mutedIds() const
{
    const std::unique_ptr<startup::PreferenceStore> store = open_ ? open_() : nullptr;
    const QStringList ids = readIds(store.get()).value_or(QStringList());
    return QSet<QString>(ids.begin(), ids.end());
}

Task<QSet<QString>> FirefoxWarningMuteStore::loadMutedFirefoxIds() const
{
    return Task<QSet<QString>>::ready(mutedIds());
}

Task<bool> FirefoxWarningMuteStore::change(const std::function<bool(QStringList &)> &edit) const
{
    const std::unique_ptr<startup::PreferenceStore> store = open_ ? open_() : nullptr;
    std::optional<QStringList> stored = readIds(store.get());
    if (!stored)
        return Task<bool>::ready(false);
    if (!edit(*stored))
        return Task<bool>::ready(true);
    return Task<bool>::ready(writeIds(*store, *stored));
}

Task<bool> FirefoxWarningMuteStore::muteFirefoxIds(const QStringList &ids) const
{
    if (ids.isEmpty())
        return Task<bool>::ready(true);
    // Written even when every id was there: the whole list goes back as read.
    return change([&ids](QStringList &stored) {
        for (const QString &id : ids) {
            if (!stored.contains(id))
                stored.append(id);
        }
        return true;
    });
}

Task<bool> FirefoxWarningMuteStore::unmuteFirefoxIds(const QStringList &ids) const
{
    if (ids.isEmpty())
        return Task<bool>::ready(true);
    return change([&ids](QStringList &stored) {
        qsizetype removed = 0;
        for (const QString &id : ids)
            removed += stored.removeAll(id);
        return removed > 0;
    });
}

Task<bool> FirefoxWarningMuteStore::unmuteFirefoxId(const QString &id) const
{
    return unmuteFirefoxIds({id});
}

Task<FirefoxInstallations> FirefoxWarningMuteStore::filterMutedInstallations(
    const FirefoxInstallations &installations) const
{
    if (installations.isEmpty())
        return Task<FirefoxInstallations>::ready(installations);
    const QSet<QString> muted = mutedIds();
    if (muted.isEmpty())
        return Task<FirefoxInstallations>::ready(installations);
    FirefoxInstallations kept;
    for (const FirefoxInstallation &i : installations) {
        if (!muted.contains(i.id))
            kept << i;
    }
    return Task<FirefoxInstallations>::ready(kept);
}

} // namespace twk::setup
