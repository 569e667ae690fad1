#include "app_entry.h"
#include "database/app_database.h"
#include "root/root_provider_scope.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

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

// The first object below `root` with the given name, popups included.
template <class T = QQuickItem>
T *findNamed(QObject *root, const char *name)
{
    return root ? root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// The first item below `root` in the visual tree with the given name
// (delegates of views and repeaters are not QObject children).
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

// A click at the centre of a visible item, as a user would make it.
void clickItem(QQuickView &view, QQuickItem *item)
{
    ASSERT_TRUE(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
}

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

// The sign-in screen's "Legal & Licenses" button opens the dialog; every tab
// shows its content and "Done" closes it, all without a warning.
TEST(QmlLoad, LegalDialogOpensFromTheSignInScreen)
{
    QmlHarness h;
    ASSERT_TRUE(h.show(QUrl("qrc:/qt/qml/Tarnwick/Account/qml/SignInScreen.qml")));
    QQuickItem *button = findNamed(h.view->rootObject(), "legalEntryButton");
    ASSERT_TRUE(button);
    ASSERT_TRUE(twk::test::waitUntil([&] { return button->isVisible() && button->opacity() > 0; }));
    // The form fades in; the button is where the user sees it once it has settled.
    ASSERT_TRUE(twk::test::waitUntil([&] { return button->window() && button->mapToScene({0, 0}).y() > 0; }));
    clickItem(*h.view, button);

    QPointer<QObject> dialog;
    ASSERT_TRUE(twk::test::waitUntil([&] {
        dialog = findNamed<QObject>(h.view->contentItem(), "legalDialog");
        return dialog && dialog->property("opened").toBool();
    })) << h.problems().join('\n').toStdString();
    auto *controller = dialog->property("controller").value<QObject *>();
    ASSERT_TRUE(controller);
    const auto phase = [&](const char *name) { return controller->property(name).toInt(); };
    ASSERT_TRUE(twk::test::waitUntil([&] { return phase("licencesPhase") != 0 && phase("termsPhase") != 0; }));
    EXPECT_EQ(phase("termsPhase"), 1);
    EXPECT_EQ(phase("privacyPhase"), 1);
    EXPECT_EQ(phase("licencesPhase"), 1);

    for (const char *tab : {"legalTab2", "legalTab1", "legalTab0"}) {
        clickItem(*h.view, findItem(h.view->contentItem(), tab));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(controller->property("tab").toInt(), 0);
    EXPECT_EQ(controller->property("direction").toInt(), -1);

    clickItem(*h.view, findNamed(h.view->contentItem(), "legalDoneButton"));
    EXPECT_TRUE(twk::test::waitUntil([&] { return dialog.isNull(); }));

    // Opened again, a click on the barrier closes it too.
    clickItem(*h.view, button);
    ASSERT_TRUE(twk::test::waitUntil([&] {
        dialog = findNamed<QObject>(h.view->contentItem(), "legalDialog");
        return dialog && dialog->property("opened").toBool();
    }));
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(twk::test::waitUntil([&] { return dialog.isNull(); }));
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// The reader with a short and a long text: the short one is read at once,
// the long one near its end; "Close" never runs the acceptance action.
TEST(QmlLoad, ReadToAcceptDocumentViewUnlocksAtTheEnd)
{
    struct Case {
        const char *name;
        int paragraphs;
        bool readAtOnce;
    };
    for (const Case &c : {Case{"short", 1, true}, Case{"long", 120, false}}) {
        QmlHarness h;
        QFile qml(h.dir.filePath("Reader.qml"));
        ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
        qml.write(QStringLiteral(R"(import QtQuick
import Tarnwick.Foundation
Item {
    property int accepted: 0
    ReadToAcceptDocumentView {
        objectName: "reader"
        title: "Terms of Service"
        text: "# Terms\n\n" + Array(%1).fill("A paragraph of the document.").join("\n\n")
        acceptAction: function() { accepted++ }
    }
}
)").arg(c.paragraphs).toUtf8());
        qml.close();
        ASSERT_TRUE(h.show(QUrl::fromLocalFile(qml.fileName()))) << c.name;
        QObject *root = h.view->rootObject();
        auto *reader = findNamed<QObject>(root, "reader");
        ASSERT_TRUE(reader) << c.name;
        QMetaObject::invokeMethod(reader, "open");
        ASSERT_TRUE(twk::test::waitUntil([&] { return reader->property("opened").toBool(); }))
            << c.name << ": " << h.problems().join('\n').toStdString();
        QCoreApplication::processEvents();
        auto *accept = findNamed(h.view->contentItem(), "readerAcceptButton");
        ASSERT_TRUE(accept) << c.name;

        if (c.readAtOnce) {
            EXPECT_TRUE(twk::test::waitUntil([&] { return reader->property("read").toBool(); })) << c.name;
        } else {
            EXPECT_FALSE(reader->property("read").toBool()) << c.name;
            clickItem(*h.view, accept);
            EXPECT_EQ(root->property("accepted").toInt(), 0) << c.name;
            auto *flick = findNamed(h.view->contentItem(), "readerFlickable");
            ASSERT_TRUE(flick) << c.name;
            const double max = flick->property("contentHeight").toDouble() - flick->height();
            flick->setProperty("contentY", max - 25);
            EXPECT_FALSE(reader->property("read").toBool()) << c.name;
            flick->setProperty("contentY", max - 20);
            EXPECT_TRUE(reader->property("read").toBool()) << c.name;
            flick->setProperty("contentY", 0);
            EXPECT_TRUE(reader->property("read").toBool()) << c.name;
        }
        QCoreApplication::processEvents();
        clickItem(*h.view, accept);
        EXPECT_EQ(root->property("accepted").toInt(), 1) << c.name;
        // The reader stays open on acceptance; "Close" closes it without the action.
        EXPECT_TRUE(reader->property("opened").toBool()) << c.name;
        clickItem(*h.view, findNamed(h.view->contentItem(), "readerCloseButton"));
        EXPECT_TRUE(twk::test::waitUntil([&] { return !reader->property("visible").toBool(); })) << c.name;
        EXPECT_EQ(root->property("accepted").toInt(), 1) << c.name;
        EXPECT_TRUE(h.problems().isEmpty()) << c.name << ": " << h.problems().join('\n').toStdString();
    }
}
