#include "browsers/browser_scene.h"
#include "support/qml_harness.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace twk::setup {
namespace {

using test::showSetupScene;
using test::waitForOpenedPopup;
using twk::test::QmlHarness;

// Opens the popup `d` of a scene once the scene is in its window.
#define OPEN_LATER "Timer { running: true; interval: 1; onTriggered: d.open() }"

TEST(SetupQml, EveryComponentLoadsWithoutWarnings)
{
    // A scene, and the popup it opens (none for plain items).
    const std::pair<const char *, const char *> scenes[] = {
        {"Item { BrowserWarningsPanel { id: d } " OPEN_LATER " }", "browserWarningsPanel"},
        {"Item { CloseBrowsersDialog { id: d; Component.onCompleted: controller.setBrowserList(["
         "{ bundleId: \"com.google.Chrome\", name: \"Google Chrome\", pid: 4100 },"
         "{ bundleId: \"org.mozilla.firefox\", name: \"Firefox\", pid: 5200 }]) } " OPEN_LATER " }",
            "closeBrowsersDialog"},
        {"Item { CloseBrowsersDialog { id: d } " OPEN_LATER " }", "closeBrowsersDialog"},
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
    };
    for (const auto &[scene, popup] : scenes) {
        QmlHarness h;
        ASSERT_TRUE(showSetupScene(h, QString::fromUtf8(scene))) << scene << h.problems().join('\n').toStdString();
        if (popup) {
            EXPECT_TRUE(waitForOpenedPopup(h, popup)) << popup;
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(h.problems().isEmpty()) << scene << ": " << h.problems().join('\n').toStdString();
    }
}

} // namespace
} // namespace twk::setup
