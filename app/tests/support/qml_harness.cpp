#include "support/qml_harness.h"

#include "app_entry.h"
#include "database/app_database.h"
#include "root/root_provider_scope.h"
#include "root/route_table.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QTest>

namespace twk::test {

QString placeholderRoute(int which)
{
    const QString route = QStringLiteral("/test/placeholder-%1").arg(which);
    if (!root::RouteTable::contains(route))
        root::RouteTable::add(nullptr,
            {root::RouteSpec {
                route, "Placeholder", QUrl(QStringLiteral("qrc:/twk/test/support/qml/BlankScreen.qml"))}});
    return route;
}

namespace {

QStringList gMessages;
QtMessageHandler gPrevious = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category).startsWith("twk."))
        return;
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        gMessages << message;
}

} // namespace

QmlHarness::QmlHarness()
    : QmlHarness(std::function<void(AppConfig &)> {})
{ }

QmlHarness::QmlHarness(const std::function<void(AppConfig &)> &configure)
{
    config.appDataDir = dir.path();
    config.apiBaseUrl = QUrl("http://127.0.0.1:9");
    if (configure)
        configure(config);
    gMessages.clear();
    gPrevious = qInstallMessageHandler(collect);
    view = std::make_unique<QQuickView>();
    QObject::connect(view->engine(), &QQmlEngine::warnings, [this](const QList<QQmlError> &ws) {
        for (const auto &w : ws)
            engineWarnings << w.toString();
    });
    scope = app::installAppContext(view->engine(), config);
    scope->setWindow(view.get());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1280, 720);
}

QmlHarness::~QmlHarness()
{
    view.reset();
    qInstallMessageHandler(gPrevious);
    db::closeAppDatabases();
}

bool QmlHarness::show(const QUrl &url)
{
    view->setSource(url);
    if (view->status() != QQuickView::Ready)
        return false;
    view->show();
    return waitUntil([&] { return view->isExposed(); });
}

bool QmlHarness::showActive(const QUrl &url)
{
    if (!show(url))
        return false;
    view->requestActivate();
    return QTest::qWaitForWindowActive(view.get());
}

QStringList QmlHarness::problems() const
{
    return engineWarnings + gMessages;
}

QQuickItem *findItem(QQuickItem *root, const char *name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == QLatin1String(name))
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

void clickItem(QQuickView &view, QQuickItem *item)
{
    ASSERT_TRUE(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
}

QString focusedName(QQuickView &view)
{
    for (QQuickItem *item = view.activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return {};
}

} // namespace twk::test
