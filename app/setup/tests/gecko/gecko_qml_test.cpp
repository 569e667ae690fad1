#include "channels/method_channel.h"
#include "gecko/firefox_detection.h"
#include "gecko/firefox_warning.h"
#include "gecko/firefox_warning_mute_store.h"
#include "root/root_provider_scope.h"
#include "setup_scene.h"
#include "start_gates.h"
#include "support/qml_harness.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace twk::setup {
namespace {

using twk::test::clickItem;
using twk::test::findItem;
using twk::test::findNamed;
using twk::test::QmlHarness;
using twk::test::waitUntil;

QVariantMap hostEntry(const char *id, const char *path, const char *variant)
{
    return {{"id", id}, {"name", "n"}, {"path", path}, {"variant", variant}, {"version", "128.0"}};
}

// A harness whose preferences live in a temporary folder and whose host
// answers "detectFirefox" with `entries`.
class GeckoQml : public ::testing::Test {
protected:
    GeckoQml()
    {
        messenger.setMethodCallHandler(QStringLiteral("com.brackwell.tarnwick/extensions"),
            [this](const channels::MethodCall &call, channels::ChannelReply reply) {
                if (call.method == "detectFirefox")
                    reply.success(entries);
                else
                    reply.notImplemented();
            });
        h.scope->setMessenger(&messenger);
    }

    FirefoxWarningMuteStore *store() { return h.scope->container()->read<FirefoxWarningMuteStore>(); }
    QStringList muted() const
    {
        return startup::PreferenceStore(prefs.filePath("preferences.ini"))
            .getStringList(FirefoxWarningMuteStore::kKey)
            .value_or(QStringList());
    }

    bool showScene(const QString &body) { return setup::test::showSetupScene(h, body); }
    QObject *opened(const char *name)
    {
        QObject *found = nullptr;
        waitUntil([&] {
            found = findNamed<QObject>(h.view->contentItem(), name);
            return found && found->property("opened").toBool();
        });
        return found && found->property("opened").toBool() ? found : nullptr;
    }
    // Clicks the named item of an open popup once the popup has settled.
    void click(const char *name)
    {
        QQuickItem *item = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            item = findItem(h.view->contentItem(), name);
            return item && item->isVisible() && item->isEnabled();
        })) << name;
        // The entrance scales the popup; a click lands where it will be.
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem *popup = item;
            while (popup && popup->scale() == 1.0 && popup->parentItem())
                popup = popup->parentItem();
            return !popup || popup->scale() == 1.0;
        }));
        clickItem(*h.view, item);
    }
    void expectNoProblems() { EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString(); }

    QTemporaryDir prefs;
    QmlHarness h {[this](AppConfig &c) { c.preferencesPath = prefs.filePath("preferences.ini"); }};
    channels::ChannelMessenger messenger;
    QVariantList entries {hostEntry("org.mozilla.firefox", "/usr/lib/firefox", "firefox"),
        hostEntry("io.gitlab.librewolf", "/usr/lib/librewolf", "librewolf")};
};

#define OPEN_LATER "Timer { running: true; interval: 1; onTriggered: d.open() }"

TEST_F(GeckoQml, EveryComponentLoadsWithoutWarnings)
{
    ASSERT_TRUE(twk::test::outcome(store()->muteFirefoxIds({"org.mozilla.firefox", "org.gone.browser"})));
    const std::pair<const char *, const char *> scenes[] = {
        {"Item { FirefoxWarningDialog { id: d; controller.entries: [{ id: \"a\", variant: \"librewolf\" },"
         " { id: \"b\", variant: \"torBrowser\" }] } " OPEN_LATER " }",
            "firefoxWarningDialog"},
        {"Item { FirefoxWarningDialog { id: d; controller.entries: [{ id: \"a\", variant: \"firefox\" }] } " OPEN_LATER
         " }",
            "firefoxWarningDialog"},
        {"Item { ContinueWithoutCertificateDialog { id: d; affectedText: \"Affected: Firefox · Zen Browser\" "
         "} " OPEN_LATER " }",
            "continueWithoutCertificateDialog"},
        {"Item { BrowserWarningsPanel { id: d } " OPEN_LATER " }", "browserWarningsPanel"},
        {"Item { SetupDialogFrame { id: d; objectName: \"frame\" } " OPEN_LATER " }", "frame"},
        {"Column { width: 480; BrowserWarningsPanelCloseButton {} GeckoBrowserRow { width: 480; name: \"Firefox\";"
         " version: \"128.0\"; path: \"/usr/lib/firefox\"; letter: \"F\"; status: \"Dismissed\"; warn: false }"
         " GeckoBrowserRow { width: 480; name: \"Zen Browser\"; pending: true } CertificateSaver { logName: \"x\" } }",
            nullptr},
    };
    for (const auto &[scene, popup] : scenes) {
        ASSERT_TRUE(showScene(QString::fromUtf8(scene))) << scene << h.problems().join('\n').toStdString();
        if (popup) {
            EXPECT_TRUE(opened(popup)) << popup;
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(h.problems().isEmpty()) << scene << ": " << h.problems().join('\n').toStdString();
        h.engineWarnings.clear();
    }
}

TEST_F(GeckoQml, ThePanelShowsTheRowsAndTheStaleCardAndTogglesARow)
{
    ASSERT_TRUE(twk::test::outcome(store()->muteFirefoxIds({"org.mozilla.firefox", "org.gone.browser"})));
    ASSERT_TRUE(showScene("Item { BrowserWarningsPanel { id: d } " OPEN_LATER " }"));
    ASSERT_TRUE(opened("browserWarningsPanel"));
    QQuickItem *badge = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        badge = findItem(h.view->contentItem(), "monitoredBadge");
        return badge && badge->isVisible();
    }));
    EXPECT_EQ(badge->property("text").toString(), "1 monitored");
    QQuickItem *stale = findItem(h.view->contentItem(), "staleDismissalsCard");
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->isVisible());

    click("clearStaleButton");
    ASSERT_TRUE(waitUntil([&] { return !stale->isVisible(); }));
    EXPECT_EQ(muted(), QStringList {"org.mozilla.firefox"});
    expectNoProblems();
}

TEST_F(GeckoQml, AlreadyDoneMutesEveryBrowserShownAndCloses)
{
    entries << hostEntry("org.mozilla.firefox", "/opt/firefox", "firefox");
    ASSERT_TRUE(showScene("Item { QtObject { objectName: \"screen\" } }"));
    QObject *screen = findNamed<QObject>(h.view->rootObject(), "screen");
    ASSERT_TRUE(screen);
    std::optional<Result<std::optional<FirefoxWarningOutcome>>> outcome;
    runFirefoxWarning(screen, hostFirefoxDetector(&messenger), store()).then(screen, [&](auto r) { outcome = r; });
    QPointer<QObject> dialog = opened("firefoxWarningDialog");
    ASSERT_TRUE(dialog);
    QQuickItem *title = findItem(h.view->contentItem(), "firefoxWarningTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), "Are you using Firefox?");

    click("alreadyDoneButton");
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    EXPECT_EQ(outcome->value(), FirefoxWarningOutcome::muted);
    EXPECT_EQ(muted(), QStringList({"org.mozilla.firefox", "io.gitlab.librewolf"}));
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));

    // Every browser muted now: the step shows nothing.
    outcome.reset();
    runFirefoxWarning(screen, hostFirefoxDetector(&messenger), store()).then(screen, [&](auto r) { outcome = r; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->value(), std::nullopt);
    expectNoProblems();
}

TEST_F(GeckoQml, SkippingAsksFirstAndGoBackLeavesTheWarningAsItWas)
{
    ASSERT_TRUE(showScene("Item { QtObject { objectName: \"screen\" } }"));
    QObject *screen = findNamed<QObject>(h.view->rootObject(), "screen");
    ASSERT_TRUE(screen);
    std::optional<Result<std::optional<FirefoxWarningOutcome>>> outcome;
    runFirefoxWarning(screen, hostFirefoxDetector(&messenger), store()).then(screen, [&](auto r) { outcome = r; });
    QObject *warning = opened("firefoxWarningDialog");
    ASSERT_TRUE(warning);

    // One dialog shows at a time: the warning hides under the question.
    const auto shown = [](QObject *dialog) { return dialog->property("opacity").toReal() > 0; };
    click("skipForNowButton");
    QObject *confirm = opened("continueWithoutCertificateDialog");
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(waitUntil([&] { return !shown(warning); }));
    EXPECT_EQ(confirm->property("affectedText").toString(), "Affected: Firefox · LibreWolf");
    click("goBackButton");
    ASSERT_TRUE(waitUntil([&] { return !confirm->property("visible").toBool(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(warning->property("opened").toBool());
    EXPECT_TRUE(shown(warning));

    // The import guide takes its place the same way.
    click("importGuideButton");
    QPointer<QObject> guide = opened("firefoxImportGuideDialog");
    ASSERT_TRUE(guide);
    EXPECT_TRUE(waitUntil([&] { return !shown(warning); }));
    QTest::keyClick(h.view.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !guide || !guide->property("visible").toBool(); }));
    EXPECT_TRUE(warning->property("opened").toBool());
    EXPECT_TRUE(shown(warning));

    click("skipForNowButton");
    ASSERT_TRUE(opened("continueWithoutCertificateDialog"));
    click("continueAnywayButton");
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->value(), FirefoxWarningOutcome::skipped);
    EXPECT_TRUE(muted().isEmpty());
    expectNoProblems();
}

// Each step's action sits inside its own step: the first above the divider.
TEST_F(GeckoQml, EachStepHoldsItsOwnAction)
{
    ASSERT_TRUE(showScene("Item { FirefoxWarningDialog { id: d; controller.entries: [{ id: \"a\", variant: "
                          "\"firefox\" }] } " OPEN_LATER " }"));
    ASSERT_TRUE(opened("firefoxWarningDialog"));
    QQuickItem *save = findItem(h.view->contentItem(), "saveCertificateButton");
    QQuickItem *divider = findItem(h.view->contentItem(), "firefoxWarningStepDivider");
    ASSERT_TRUE(save && divider);
    const auto bottomOfSave = [&] { return save->mapToScene(QPointF(0, save->height())).y(); };
    const auto topOfDivider = [&] { return divider->mapToScene(QPointF(0, 0)).y(); };
    // Layouts settle over a few passes; the fault held for good.
    EXPECT_TRUE(waitUntil([&] { return bottomOfSave() <= topOfDivider(); }, 2000))
        << bottomOfSave() << " > " << topOfDivider();
    expectNoProblems();
}

} // namespace
} // namespace twk::setup
