#include "firefox_warning.h"

#include "firefox_warning_mute_store.h"
#include "firefox_warning_text.h"
#include "root/provider_container.h"
#include "root/root_provider_scope.h"
#include "start_gates.h"

#include "channels/method_channel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace twk::setup {

namespace {

QQuickItem *itemHolding(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(o))
            return item;
    }
    return nullptr;
}

root::ProviderContainer *containerOf(QObject *screen)
{
    if (auto *controller = qobject_cast<root::ScreenController *>(screen))
        return controller->scopeContainer();
    QQmlEngine *engine = qmlEngine(screen);
    return engine ? root::RootProviderScope::of(engine)->container() : nullptr;
}

// Shows the dialog over `screen`'s item; completes with its outcome once it
// has closed (none when it could not be shown).
Task<std::optional<FirefoxWarningOutcome>> showDialog(
    QObject *screen, const FirefoxInstallations &installations, FirefoxWarningMuteStore *store)
{
    using Outcome = std::optional<FirefoxWarningOutcome>;
    QQuickItem *item = itemHolding(screen);
    QQmlEngine *engine = qmlEngine(screen);
    if (!item || !engine)
        return Task<Outcome>::ready(Outcome());
    QQmlComponent component(engine, firefoxWarningDialogUrl());
    QQmlContext *context = qmlContext(screen) ? qmlContext(screen) : engine->rootContext();
    QObject *dialog = component.beginCreate(context);
    auto *controller = dialog ? dialog->property("controller").value<FirefoxWarningController *>() : nullptr;
    if (!controller) {
        qCWarning(lcGecko).noquote() << "Firefox warning dialog not loaded: " + component.errorString();
        delete dialog;
        return Task<Outcome>::ready(Outcome());
    }
    dialog->setParent(item);
    dialog->setProperty("parent", QVariant::fromValue(item));
    controller->setMuteStore(store);
    controller->setInstallations(installations);
    component.completeCreate();

    Promise<Outcome> closed;
    QObject::connect(controller, &FirefoxWarningController::finished, dialog, [dialog, controller, closed]() {
        switch (controller->outcome()) {
        case FirefoxWarningController::Outcome::Muted:
            closed.resolve(Outcome(FirefoxWarningOutcome::muted));
            break;
        case FirefoxWarningController::Outcome::Skipped:
            closed.resolve(Outcome(FirefoxWarningOutcome::skipped));
            break;
        case FirefoxWarningController::Outcome::None:
            closed.resolve(Outcome());
            break;
        }
        dialog->deleteLater();
    });
    QMetaObject::invokeMethod(dialog, "open");
    return closed.task();
}

} // namespace

FirefoxWarningController::FirefoxWarningController(QObject *parent)
    : root::ScreenController(parent)
{ }

void FirefoxWarningController::setState(State next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

void FirefoxWarningController::setInstallations(const FirefoxInstallations &installations)
{
    State next = state_;
    next.installations = installations;
    setState(next);
}

void FirefoxWarningController::setEntries(const QVariantList &entries)
{
    entries_ = entries;
    setInstallations(readFirefoxInstallations(channels::ChannelResult::success(entries)));
}

QString FirefoxWarningController::title() const
{
    return firefoxWarningTitle(state_.installations);
}

QString FirefoxWarningController::explanation() const
{
    return firefoxWarningExplanation(names());
}

QString FirefoxWarningController::importTitle() const
{
    return importStepTitle(names());
}

QString FirefoxWarningController::importHelp() const
{
    return importStepHelp(names());
}

QString FirefoxWarningController::affectedText() const
{
    return affectedBrowsersText(names());
}

void FirefoxWarningController::setSaving(bool saving)
{
    State next = state_;
    next.saving = saving;
    setState(next);
}

FirefoxWarningMuteStore *FirefoxWarningController::muteStore() const
{
    if (store_)
        return store_;
    root::ProviderContainer *container = scopeContainer();
    return container ? container->read<FirefoxWarningMuteStore>() : nullptr;
}

void FirefoxWarningController::muteShownBrowsers()
{
    if (busy() || state_.outcome != Outcome::None)
        return;
    State next = state_;
    next.muting = true; // stays on: the dialog closes next
    setState(next);
    QStringList ids;
    for (const FirefoxInstallation &i : std::as_const(state_.installations))
        ids << i.id;
    FirefoxWarningMuteStore *store = muteStore();
    // A failed write still closes: the browsers are simply warned about again next time.
    const Task<bool> muted = store ? store->muteFirefoxIds(ids) : Task<bool>::ready(false);
    muted.then(this, [this](Result<bool>) {
        State done = state_;
        done.outcome = Outcome::Muted;
        setState(done);
        emit closeRequested();
    });
}

void FirefoxWarningController::skipWithoutCertificate()
{
    if (busy() || state_.outcome != Outcome::None)
        return;
    State next = state_;
    next.outcome = Outcome::Skipped;
    setState(next);
    emit closeRequested();
}

void FirefoxWarningController::dialogClosed()
{
    emit finished();
}

QUrl firefoxWarningDialogUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Setup/qml/FirefoxWarningDialog.qml"));
}

Task<std::optional<FirefoxWarningOutcome>> runFirefoxWarning(
    QObject *screen, const FirefoxDetector &detect, FirefoxWarningMuteStore *store)
{
    using Outcome = std::optional<FirefoxWarningOutcome>;
    QPointer<FirefoxWarningMuteStore> muteStore(store);
    return detect(screen)
        .andThen(screen,
            [muteStore](const FirefoxInstallations &found) {
                if (!muteStore)
                    return Task<FirefoxInstallations>::ready(found);
                return muteStore->filterMutedInstallations(found);
            })
        .andThen(screen, [screen, muteStore](const FirefoxInstallations &remaining) {
            if (remaining.isEmpty())
                return Task<Outcome>::ready(Outcome());
            return showDialog(screen, remaining, muteStore.data());
        });
}

Task<Done> showFirefoxWarningIfNeeded(QObject *screen)
{
    root::ProviderContainer *container = screen ? containerOf(screen) : nullptr;
    if (!container)
        return Task<Done>::ready(Done {});
    return runFirefoxWarning(
        screen, hostFirefoxDetector(container->messenger()), container->read<FirefoxWarningMuteStore>())
        .then(screen, [](Result<std::optional<FirefoxWarningOutcome>>) { return Done {}; });
}

} // namespace twk::setup
