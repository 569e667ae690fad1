#include "setup_scene.h"
#include "support/qml_harness.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace twk::setup {
namespace {

using test::showSetupScene;
using twk::test::clickItem;
using twk::test::findItem;
using twk::test::findNamed;
using twk::test::QmlHarness;
using twk::test::waitUntil;

// Two step pages, with a body and a media panel, in the pager.
constexpr const char *kGuidePager = R"(StepPager {
    anchors.fill: parent
    edgeFade: true
    pages: [
        Component { StepPage { stepNumber: 1; title: "Open the certificate manager"
            body: Component { Text { text: "Open your browser’s settings."; wrapMode: Text.Wrap } }
            media: Component { Rectangle { implicitHeight: 300; color: "grey" } } } },
        Component { StepPage { stepNumber: 2; stepLabel: "1.5"; title: "Import the file"
            body: Component { GuideActionButton { text: "Save certificate"; busyText: "Fetching…"; busy: true } } } }
    ]
})";

TEST(SetupQml, EveryComponentLoadsWithoutWarnings)
{
    // A scene, and the popup it opens (none for plain items).
    const std::pair<const char *, const char *> scenes[] = {
        {kGuidePager, nullptr},
        {"StepPager { anchors.fill: parent; pages: [ Component { Item {} } ] }", nullptr},
        {"Row { RoundIconButton { icon: \"close\"; toolTip: \"Close\" }"
         " RoundIconButton { icon: \"check\"; toolTip: \"Copied\"; size: 26; iconSize: 13; tint: Theme.colors.accent } "
         "}",
            nullptr},
        {"Column { GuideActionButton { text: \"View import tutorial\"; trailingIcon: \"arrowForward\";"
         " animatedTrailingIcon: true }"
         " GuideActionButton { text: \"Save certificate\"; leadingIcon: \"save\"; busy: true }"
         " GuideActionButton { text: \"Save certificate\"; busyText: \"Fetching…\"; busy: true }"
         " GuideActionButton { text: \"Step-by-step guide\"; hasAction: false; fontSize: 15 } }",
            nullptr},
        {"Row { StepPagerArrowButton { next: false } StepPagerArrowButton { enabled: false }"
         " StepPagerDot { active: true } StepPagerDot {} }",
            nullptr},
        // Tutorial videos and the import guide.
        {"Row { TutorialVideoTile { width: 400; asset: \"welcome/enable-network-extension\" }"
         " TutorialVideoTile { width: 400; asset: \"welcome/no-such-clip\" } }",
            nullptr},
        {"Item { TutorialVideoPlayerDialog { id: d } Timer { running: true; interval: 1; onTriggered: d.open() } }",
            "tutorialVideoPlayerDialog"},
        {"Column { CopyChip {} GuideText { width: 300; parts: [\"Search for \", { strong: \"cert\" }, \".\"] } }",
            nullptr},
        {"Row { ScreenshotThumbnail { width: 480; asset: \"faq/firefox/firefox-manage-certificates.png\" }"
         " ScreenshotThumbnail { width: 480; asset: \"faq/firefox/none.png\" } }",
            nullptr},
        {"Item { ScreenshotViewer { id: d; asset: \"faq/firefox/firefox-trust-ca-checkboxes-macos.png\";"
         " caption: \"Step 3\" } Timer { running: true; interval: 1; onTriggered: d.open() } }",
            "screenshotViewer"},
        {"Item { FirefoxImportGuideDialog { id: d } Timer { running: true; interval: 1; onTriggered: d.open() } }",
            "firefoxImportGuideDialog"},
        {"Item { Loader { id: panel; source: \"qrc:/qt/qml/Tarnwick/Setup/qml/BrowserWarningsPanel.qml\" }"
         " Timer { running: true; interval: 1; onTriggered: panel.item.open() } }",
            "browserWarningsPanel"},
        // The close-running-browsers prompt.
        {"Item { CloseBrowsersDialog { id: d; Component.onCompleted: controller.setBrowserList(["
         "{ bundleId: \"com.google.Chrome\", name: \"Google Chrome\", pid: 4100 },"
         "{ bundleId: \"org.mozilla.firefox\", name: \"Firefox\", pid: 5200 }]) }"
         " Timer { running: true; interval: 1; onTriggered: d.open() } }",
            "closeBrowsersDialog"},
        {"Item { CloseBrowsersDialog { id: d } Timer { running: true; interval: 1; onTriggered: d.open() } }",
            "closeBrowsersDialog"},
        {"Column { width: 480; CloseBrowsersHeader { width: 480 } BrowsersDidNotQuitNotice { width: 480 }"
         " SaveWorkNotice { width: 480 } }",
            nullptr},
        {"Column { width: 480;"
         " RunningBrowserRow { width: 480; browser: ({ name: \"Firefox\", statusText: \"PID 5200\" }); selected: true }"
         " RunningBrowserRow { width: 480; browser: ({ name: \"Brave\", statusText: \"Closing…\" }); pending: true;"
         " interactive: false }"
         " RunningBrowserRow { width: 480; browser: ({ name: \"Chrome\", statusText: \"Prompt open\" }); refused: true "
         "}"
         " BrowserStatusMark {} CloseBrowsersPrimaryButton { label: \"Close all\"; working: true } }",
            nullptr},
        // The set-up wizard's pieces, pages and dialogs.
        {"Column { SetupStatusChip { text: \"Required\" } SetupStatusChip { done: true; text: \"Enabled\" }"
         " StepSuccessCard {} LocalCertificateInfoCard {} GradientText { plainText: \"Welcome to Tarnwick\" }"
         " TutorialVideoTile { asset: \"welcome/install-ca\" } }",
            nullptr},
        {"Row { SetupStepButton { text: \"Activate Proxy\"; iconName: \"bolt\" }"
         " SetupStepButton { text: \"Activate Proxy\"; busy: true }"
         " SetupStepButton { text: \"Activate Proxy\"; hasAction: false }"
         " SetupSecondaryButton { text: \"Open Settings\" } BeginButton {} }",
            nullptr},
        {"Item { SetupWizardController { id: w }"
         " Column { anchors.fill: parent;"
         "  NetworkExtensionStepPage { width: parent.width; height: 300; setup: w.setup }"
         "  BackgroundServiceStepPage { width: parent.width; height: 300; setup: w.setup } } }",
            nullptr},
        {"Item { SetupWizardController { id: w }"
         " Column { anchors.fill: parent;"
         "  CertificateAuthorityStepPage { width: parent.width; height: 360; setup: w.setup }"
         "  ProxyStepPage { width: parent.width; height: 300; setup: w.setup } } }",
            nullptr},
        {"Row { WelcomeStepPage { width: 600; height: 600 } AllSetStepPage { width: 600; height: 600 } }", nullptr},
        {"Item { ExitSetupDialog { id: d } Timer { running: true; interval: 1; onTriggered: d.open() } }",
            "exitSetupDialog"},
        {"Item { Loader { id: l; source: \"qrc:/qt/qml/Tarnwick/Setup/qml/SetupRequiredDialog.qml\" }"
         " Timer { running: true; interval: 1; onTriggered: l.item.open() } }",
            "setupRequiredDialog"},
    };
    for (const auto &[scene, popup] : scenes) {
        QmlHarness h;
        ASSERT_TRUE(showSetupScene(h, QString::fromUtf8(scene))) << scene << h.problems().join('\n').toStdString();
        if (popup) {
            EXPECT_TRUE(waitUntil([&] {
                QObject *found = findNamed<QObject>(h.view->contentItem(), popup);
                return found && found->property("opened").toBool();
            })) << popup;
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(h.problems().isEmpty()) << scene << ": " << h.problems().join('\n').toStdString();
    }
}

TEST(StepPageQml, TheLabelStandsInForTheTwoDigitNumber)
{
    const struct {
        const char *props;
        const char *shown;
    } cases[] = {{"stepNumber: 1", "01"}, {"stepNumber: 12", "12"}, {"stepNumber: 2; stepLabel: \"1.5\"", "1.5"}};
    for (const auto &c : cases) {
        QmlHarness h;
        ASSERT_TRUE(
            showSetupScene(h, QStringLiteral("StepPage { anchors.fill: parent; title: \"T\"; %1 }").arg(c.props)));
        QQuickItem *number = findItem(h.view->rootObject(), "stepPageNumber");
        ASSERT_TRUE(number);
        EXPECT_EQ(number->property("text").toString(), QString::fromUtf8(c.shown)) << c.props;
        EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
    }
}

// Busy or without an action the button is disabled; busy, it shows the busy
// label when it has one and a spinner.
TEST(GuideActionButtonQml, BusyAndActionDecideWhatItShowsAndWhetherItActs)
{
    const struct {
        const char *props;
        bool enabled;
        const char *label;
    } cases[] = {
        {"busy: false", true, "Save certificate"},
        {"busy: true; busyText: \"Fetching…\"", false, "Fetching…"},
        {"busy: true", false, "Save certificate"},
        {"hasAction: false", false, "Save certificate"},
    };
    for (const auto &c : cases) {
        QmlHarness h;
        ASSERT_TRUE(showSetupScene(h,
            QStringLiteral("Item { property int taps: 0; GuideActionButton { objectName: \"button\"; text: \"Save "
                           "certificate\"; %1; onClicked: parent.taps++ } }")
                .arg(QString::fromUtf8(c.props))));
        QQuickItem *button = findItem(h.view->rootObject(), "button");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.props;
        EXPECT_EQ(findItem(button, "guideActionLabel")->property("text").toString(), QString::fromUtf8(c.label));
        const bool busy = button->property("busy").toBool();
        QQuickItem *spinner = findItem(button, "guideActionSpinner");
        EXPECT_EQ(spinner && spinner->isVisible(), busy) << c.props;
        clickItem(*h.view, button);
        EXPECT_EQ(h.view->rootObject()->property("taps").toInt(), c.enabled ? 1 : 0) << c.props;
        EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
    }
}

} // namespace
} // namespace twk::setup
