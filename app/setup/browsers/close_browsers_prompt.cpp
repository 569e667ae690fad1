#include "browsers/close_browsers_prompt.h"

#include "channels/method_channel.h"
#include "root/provider_container.h"
#include "root/screen_controller.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

Q_DECLARE_LOGGING_CATEGORY(lcBrowsers)

namespace twk::setup {

namespace {

// The dialog over `scope.dialogParent` with `browsers`, open; completes with
// its answer, or none once it is gone without one.
Task<std::optional<bool>> openCloseBrowsersDialog(
    const BrowserPromptScope &scope, const QList<RunningBrowser> &browsers)
{
    using Answer = std::optional<bool>;
    QQuickItem *parent = scope.dialogParent.data();
    QQmlEngine *engine = parent ? qmlEngine(parent) : nullptr;
    if (!engine)
        return Task<Answer>::failed(Error::program(QStringLiteral("No QML engine for the close-browsers dialog")));
    QQmlComponent component(engine, closeBrowsersDialogUrl());
    QQmlContext *context = qmlContext(parent) ? qmlContext(parent) : engine->rootContext();
    QObject *dialog = component.beginCreate(context);
    if (!dialog)
        return Task<Answer>::failed(Error::program(component.errorString()));
    dialog->setParent(parent);
    dialog->setProperty("parent", QVariant::fromValue(parent));
    component.completeCreate();
    auto *controller = dialog->property("controller").value<CloseBrowsersController *>();
    if (!controller) {
        delete dialog;
        return Task<Answer>::failed(Error::program(QStringLiteral("The close-browsers dialog has no controller")));
    }
    controller->setMessenger(scope.messenger.data());
    controller->setSeams(scope.seams);
    controller->setBrowsers(browsers);

    // Gone once its closing fade has run.
    QObject::connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
    Promise<Answer> answer;
    QObject::connect(
        controller, &CloseBrowsersController::answered, [answer](bool value) { answer.resolve(Answer(value)); });
    // Closed by Esc or with its screen: no answer. The first resolve counts.
    QObject::connect(dialog, &QObject::destroyed, [answer]() { answer.resolve(Answer()); });
    QMetaObject::invokeMethod(dialog, "open");
    return answer.task();
}

} // namespace

BrowserPromptScope browserPromptScopeOf(QObject *screen)
{
    BrowserPromptScope scope;
    scope.screen = screen;
    for (QObject *o = screen; o && !scope.dialogParent; o = o->parent())
        scope.dialogParent = qobject_cast<QQuickItem *>(o);
    auto *controller = qobject_cast<root::ScreenController *>(screen);
    root::ProviderContainer *container = controller ? controller->scopeContainer() : nullptr;
    if (container) {
        scope.messenger = container->messenger();
        scope.states = browserPromptStateRepositoryProvider(container->config().preferencesPath);
    }
    return scope;
}

QUrl closeBrowsersDialogUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Setup/qml/CloseBrowsersDialog.qml"));
}

Task<std::optional<bool>> showCloseBrowsersDialogIfRunning(const BrowserPromptScope &scope)
{
    using Answer = std::optional<bool>;
    QObject *screen = scope.screen.data();
    if (!screen)
        return Task<Answer>::ready(Answer());
    return BrowserChannelCalls(scope.messenger.data())
        .listRunningBrowsersCall(screen)
        .then(screen, [scope](Result<QList<RunningBrowser>> listed) -> Task<Answer> {
            const QList<RunningBrowser> browsers = listed.ok() ? listed.value() : QList<RunningBrowser>();
            if (browsers.isEmpty() || !scope.dialogParent)
                return Task<Answer>::ready(Answer());
            return openCloseBrowsersDialog(scope, browsers);
        });
}

Task<Done> promptCloseRunningBrowsers(const BrowserPromptScope &scope, const std::optional<QString> &focusSessionId)
{
    QObject *screen = scope.screen.data();
    if (!screen)
        return Task<Done>::ready(Done {});
    // Once per focus session, whatever the outcome was; also across restarts.
    if (focusSessionId && scope.states.read(*focusSessionId))
        return Task<Done>::ready(Done {});
    const BrowserPromptStateRepository states = scope.states;
    return showCloseBrowsersDialogIfRunning(scope).then(
        screen, [states, focusSessionId](Result<std::optional<bool>> answer) {
            if (!answer.ok()) {
                qCDebug(lcBrowsers).noquote()
                    << QStringLiteral("CloseBrowsersDialog failed: ") + answer.error().logForm();
                return;
            }
            if (!focusSessionId)
                return;
            const std::optional<bool> closed = answer.value();
            const BrowserPromptOutcome outcome = !closed ? BrowserPromptOutcome::shownNoBrowsers
                : *closed                                ? BrowserPromptOutcome::closed
                                                         : BrowserPromptOutcome::refused;
            states.writePromptOutcome(*focusSessionId, outcome);
        });
}

} // namespace twk::setup
