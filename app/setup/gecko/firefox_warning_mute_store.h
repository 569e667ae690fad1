#pragma once

#include "async/task.h"
#include "firefox_installation.h"
#include "startup/preference_store.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace twk::root {
class ProviderContainer;
}

namespace twk::setup {

// The ids of the Gecko-family browsers the user does not want to be warned
// about, in the preference store as a list in the order first muted, without
// repeats. The key is absent rather than empty once the last id has gone.
// Nothing is kept here: every operation reads the store afresh and writes the
// whole list back when it changes something. None of them fails: a store that
// cannot be opened, read or written reads as empty, or answers false.
class FirefoxWarningMuteStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("firefox_warning_mute.v1.ids");

    using StoreOpener = std::function<std::unique_ptr<startup::PreferenceStore>()>;

    // The program's one store, read from the provider container.
    explicit FirefoxWarningMuteStore(root::ProviderContainer &container);
    explicit FirefoxWarningMuteStore(StoreOpener open, QObject *parent = nullptr);

    Task<QSet<QString>> loadMutedFirefoxIds() const;
    // True when stored, or when there was nothing to store.
    Task<bool> muteFirefoxIds(const QStringList &ids) const;
    Task<bool> unmuteFirefoxIds(const QStringList &ids) const;
    Task<bool> unmuteFirefoxId(const QString &id) const;
    // The installations whose id is not muted, in their order.
    Task<FirefoxInstallations> filterMutedInstallations(const FirefoxInstallations &installations) const;

private:
    QSet<QString> mutedIds() const;
    // Reads the list, lets `edit` change it (true when it did) and writes it back.
    Task<bool> change(const std::function<bool(QStringList &)> &edit) const;
    std::optional<QStringList> readIds(startup::PreferenceStore *store) const;
    static bool writeIds(startup::PreferenceStore &store, const QStringList &ids);

    StoreOpener open_;
};

} // namespace twk::setup
