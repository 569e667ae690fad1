#include "app_entry.h"
#include "database/app_database.h"
#include "root/root_provider_scope.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

namespace {

QStringList gMessages;

// App's own diagnostics (categories "twk.*") are expected output; everything
// else at warning level or above counts.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category).startsWith("twk."))
        return;
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        gMessages << message;
}

// A view with App's engine set-up; every warning of the engine or of Qt while
// it lives is collected.
class QmlHarness {
public:
    QmlHarness()
    {
        config.appDataDir = dir.path();
        config.apiBaseUrl = QUrl("http://127.0.0.1:9");
        gMessages.clear();
        previous_ = qInstallMessageHandler(collect);
        view = std::make_unique<QQuickView>();
        QObject::connect(view->engine(), &QQmlEngine::warnings, [this](const QList<QQmlError> &ws) {
            for (const auto &w : ws)
                engineWarnings << w.toString();
        });
        scope = twk::app::installAppContext(view->engine(), config);
        scope->setWindow(view.get());
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1280, 720);
    }
    ~QmlHarness()
    {
        view.reset();
        qInstallMessageHandler(previous_);
        twk::db::closeAppDatabases();
    }

    bool show(const QUrl &url)
    {
        view->setSource(url);
        if (view->status() != QQuickView::Ready)
            return false;
        view->show();
        return twk::test::waitUntil([&] { return view->isExposed(); });
    }

    QStringList problems() const { return engineWarnings + gMessages; }

    QTemporaryDir dir;
    twk::AppConfig config;
    std::unique_ptr<QQuickView> view;
    twk::root::RootProviderScope *scope = nullptr;
    QStringList engineWarnings;

private:
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST(QmlLoad, EveryAppModuleImports)
{
    const QStringList uris = QString::fromLatin1(TWK_APP_QML_URIS).split(',', Qt::SkipEmptyParts);
    ASSERT_TRUE(uris.contains("Tarnwick.Foundation"));
    ASSERT_TRUE(uris.contains("Tarnwick.Account"));
    for (const QString &uri : uris) {
        QmlHarness h;
        QQmlComponent component(h.view->engine());
        component.setData(QStringLiteral("import QtQuick\nimport %1\nItem {}\n").arg(uri).toUtf8(), QUrl());
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << uri.toStdString() << ": " << component.errorString().toStdString();
        EXPECT_TRUE(h.problems().isEmpty()) << uri.toStdString() << ": " << h.problems().join('\n').toStdString();
    }
}

// The Foundation module's main file, walked through every route.
TEST(QmlLoad, FoundationMainShowsEveryRouteWithoutWarnings)
{
    QmlHarness h;
    h.scope->navigator()->pushNamed(h.scope->initialRoute());
    ASSERT_TRUE(h.show(twk::app::mainQmlUrl()));
    auto *nav = h.scope->navigator();
    nav->replaceNamed("/main");
    nav->pushNamed("/register");
    nav->pop();
    nav->pushNamed("/password-reset");
    h.scope->restart();
    h.scope->openMainScreen();
    nav->pushNamedAndRemoveAll("/login");
    h.scope->checkDatabase();
    ASSERT_TRUE(twk::test::waitUntil([&] { return !h.scope->databaseLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.scope->databaseError().isEmpty());
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

TEST(QmlLoad, AccountScreensLoadAlone)
{
    for (const char *file : {"qrc:/qt/qml/Tarnwick/Account/qml/SignInScreen.qml",
                             "qrc:/qt/qml/Tarnwick/Account/qml/LoadingView.qml"}) {
        QmlHarness h;
        ASSERT_TRUE(h.show(QUrl(file))) << file;
        // The sign-in screen releases its form once its start-up check is done.
        QCoreApplication::processEvents();
        EXPECT_TRUE(h.problems().isEmpty()) << file << ": " << h.problems().join('\n').toStdString();
    }
}

TEST(QmlLoad, DatabaseErrorIsShownNotFatal)
{
    QmlHarness h;
    {
        QFile f(h.config.databasePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'q'));
    }
    // A fresh scope so the bad file is the one this engine opens.
    h.scope = twk::app::installAppContext(h.view->engine(), h.config);
    h.scope->navigator()->pushNamed("/login");
    ASSERT_TRUE(h.show(twk::app::mainQmlUrl()));
    h.scope->checkDatabase();
    ASSERT_TRUE(twk::test::waitUntil([&] { return !h.scope->databaseLoading(); }));
    EXPECT_FALSE(h.scope->databaseError().isEmpty());
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}
