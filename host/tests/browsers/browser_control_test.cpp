#include "platform/browsers/browser_control.h"

#include "app_delegate.h"
#include "areas/browser_area.h"
#include "channels/extensions_channel.h"
#include "fake_browser_platform.h"
#include "platform/browsers/browser_table.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlEngine>

using namespace twk::host::browsers;
using namespace twk::host::browsers::testing;

namespace {

constexpr uid_t kMe = 1000;
constexpr uid_t kOther = 1001;

// The desktop the tests' App runs in.
const DesktopSession kDesktop {":0", "wayland-0", "3"};

// A process started from that desktop, unless the test says otherwise.
ProcessInfo proc(qint32 pid, const QString &exe, uid_t uid = kMe, qint32 parent = 1, const QString &comm = {})
{
    ProcessInfo p;
    p.pid = pid;
    p.parentPid = parent;
    p.uid = uid;
    p.executable = exe;
    p.command = comm;
    p.startTime = 100;
    p.arguments = {exe};
    p.display = kDesktop.display;
    p.loginSession = kDesktop.loginSession;
    return p;
}

struct Fixture {
    std::shared_ptr<FakeProcessLister> lister = std::make_shared<FakeProcessLister>();
    std::shared_ptr<FakeProcessSignaller> signaller = std::make_shared<FakeProcessSignaller>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    BrowserControl control {lister, signaller, launcher, kMe, kDesktop};
};

QStringList texts(const QVariant &list)
{
    QStringList out;
    for (const QVariant &v : list.toList())
        out << v.toString();
    return out;
}

} // namespace

TEST(BrowserTable, HoldsTheKnownBrowsersAndTheGeckoFamily)
{
    EXPECT_EQ(knownBrowsers().size(), 29u);
    EXPECT_EQ(firefoxFamilyBundles().size(), 15u);
    EXPECT_TRUE(isKnownBrowserBundleId("com.google.Chrome"));
    // Compared exactly.
    EXPECT_FALSE(isKnownBrowserBundleId("com.google.chrome"));
    for (const char *notKnown : {"net.mullvad.MullvadBrowser", "org.palemoon.palemoon", "org.basilisk-browser.basilisk",
             "org.mozilla.seamonkey", "org.gnu.IceCat"})
        EXPECT_FALSE(isKnownBrowserBundleId(notKnown)) << notKnown;
}

TEST(BrowserMatching, ExecutableNamesMapToBundleIdentifiers)
{
    struct Case {
        QString exe;
        QString comm;
        QString expected; // empty: no match
    };
    const std::vector<Case> cases = {
        {"/opt/google/chrome/chrome", "", "com.google.Chrome"},
        {"/opt/google/chrome-beta/chrome", "", "com.google.Chrome.beta"},
        {"/opt/google/chrome-unstable/chrome", "", "com.google.Chrome.dev"},
        {"/opt/microsoft/msedge/msedge", "", "com.microsoft.edgemac"},
        {"/opt/microsoft/msedge-dev/msedge", "", "com.microsoft.edgemac.Dev"},
        {"/snap/brave/412/opt/brave.com/brave/brave", "", "com.brave.Browser"},
        {"/opt/brave.com/brave-nightly/brave", "", "com.brave.Browser.nightly"},
        {"/usr/lib/x86_64-linux-gnu/opera/opera", "", "com.operasoftware.Opera"},
        {"/opt/vivaldi/vivaldi-bin", "", "com.vivaldi.Vivaldi"},
        {"/opt/naver/whale/whale", "", "com.naver.Whale"},
        {"/usr/lib/firefox/firefox", "", "org.mozilla.firefox"},
        {"/usr/lib/firefox-esr/firefox-esr", "", "org.mozilla.firefox"},
        {"/snap/firefox/4336/usr/lib/firefox/firefox", "", "org.mozilla.firefox"},
        {"/opt/firefox-developer-edition/firefox", "", "org.mozilla.firefoxdeveloperedition"},
        {"/opt/firefox-nightly/firefox", "", "org.mozilla.nightly"},
        {"/usr/share/librewolf/librewolf", "", "io.gitlab.librewolf-community"},
        {"/opt/waterfox/waterfox-bin", "", "net.waterfox.waterfox"},
        {"/opt/zen/zen-bin", "", "app.zen-browser.zen"},
        {"/home/u/.local/share/torbrowser/tbb/x86_64/tor-browser/Browser/firefox.real", "",
            "org.torproject.torbrowser"},
        // Only the path decides when it is known; comm speaks only without one.
        {"", "firefox", "org.mozilla.firefox"},
        {"/usr/bin/python3", "firefox", ""},
        // Near misses and browsers outside the table.
        {"/opt/google/chrome/chrome_crashpad_handler", "", ""},
        {"/usr/lib/chromium/chromium", "", ""},
        {"/usr/lib/mullvad-browser/mullvadbrowser", "", ""},
        {"/usr/lib/palemoon/palemoon", "", ""},
        {"/usr/bin/firefoxish", "", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const KnownBrowser *b = matchBrowser(proc(10, c.exe, kMe, 1, c.comm));
        EXPECT_EQ(b ? b->bundleId : QString(), c.expected) << c.exe.toStdString() << " / " << c.comm.toStdString();
    }
    // A browser without a Linux build has no executables and so never matches.
    for (const char *id : {"com.apple.Safari", "com.apple.SafariTechnologyPreview", "company.thebrowser.Browser",
             "com.thebrowser.dia", "com.operasoftware.OperaGX", "com.microsoft.edgemac.Canary"})
        EXPECT_TRUE(knownBrowser(id)->executables.isEmpty()) << id;
}

TEST(BrowserControl, ListsEachInstanceOfTheCurrentUserOnce)
{
    Fixture f;
    f.lister->list = {
        proc(100, "/opt/google/chrome/chrome"),
        proc(101, "/opt/google/chrome/chrome", kMe, 100), // renderer: child of the browser
        proc(102, "/opt/google/chrome/chrome", kMe, 101),
        proc(200, "/usr/lib/firefox/firefox", kOther), // another user's
        proc(300, "/usr/lib/firefox/firefox"),
        proc(400, "/usr/lib/firefox/firefox"), // a second instance
        proc(500, "/usr/lib/palemoon/palemoon"),
        proc(600, "/usr/bin/bash"),
    };
    const QVariantList list = f.control.listRunningBrowsers();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(
        list[0].toMap(), (QVariantMap {{"bundleId", "com.google.Chrome"}, {"name", "Google Chrome"}, {"pid", 100}}));
    EXPECT_EQ(list[1].toMap().value("pid"), 300);
    EXPECT_EQ(list[2].toMap().value("pid"), 400);
    EXPECT_EQ(list[2].toMap().value("bundleId"), "org.mozilla.firefox");
    EXPECT_EQ(list[0].toMap().size(), 3);

    f.lister->list = {proc(600, "/usr/bin/bash"), proc(200, "/usr/lib/firefox/firefox", kOther)};
    EXPECT_TRUE(f.control.listRunningBrowsers().isEmpty());
}

// Only a browser with a window on this desktop is the user's: not one started
// headless, on another display, or in another login session.
TEST(BrowserControl, OnlyBrowsersOfTheDesktopSessionCount)
{
    struct Case {
        const char *what;
        QStringList arguments;
        QString display, waylandDisplay, loginSession;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"X11 window", {}, ":0", "", "3", true},
        {"same display, another screen", {}, ":0.0", "", "3", true},
        {"Wayland window", {}, "", "wayland-0", "3", true},
        {"login session unknown", {}, ":0", "", "", true},
        {"Chromium headless", {"--headless"}, ":0", "", "3", false},
        {"Chromium new headless", {"--headless=new", "--remote-debugging-port=0"}, ":0", "", "3", false},
        {"Gecko headless", {"-headless"}, ":0", "wayland-0", "3", false},
        {"no display at all", {}, "", "", "3", false},
        {"another X display (a test's Xvfb)", {}, ":99", "", "3", false},
        {"another Wayland display", {}, "", "wayland-1", "3", false},
        {"another login session (ssh, cron)", {}, ":0", "", "7", false},
        {"an argument that only mentions headless", {"--user-data-dir=/tmp/headless"}, ":0", "", "3", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProcessInfo p = proc(300, "/usr/lib/firefox/firefox");
        p.arguments << c.arguments;
        p.display = c.display;
        p.waylandDisplay = c.waylandDisplay;
        p.loginSession = c.loginSession;
        EXPECT_EQ(belongsToDesktop(p, kDesktop), c.counts);
    }
}

// "Close all" after the list reaches the desktop's instance, never the
// headless one a script runs under the same user, nor its children.
TEST(BrowserControl, HeadlessAndForeignInstancesAreNeitherListedNorQuit)
{
    Fixture f;
    ProcessInfo headless = proc(100, "/opt/google/chrome/chrome");
    headless.arguments << "--headless=new";
    ProcessInfo renderer = proc(101, "/opt/google/chrome/chrome", kMe, 100);
    renderer.arguments << "--type=renderer";
    ProcessInfo elsewhere = proc(200, "/usr/lib/firefox/firefox");
    elsewhere.display = ":99";
    f.lister->list = {headless, renderer, elsewhere, proc(300, "/usr/lib/firefox/firefox")};
    const QVariantList list = f.control.listRunningBrowsers();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toMap().value("pid"), 300);

    const QVariantMap report = f.control.terminateBrowsers({"com.google.Chrome", "org.mozilla.firefox"});
    EXPECT_EQ(f.signaller->signalled, (std::vector<qint32> {300}));
    EXPECT_EQ(texts(report.value("notRunning")), QStringList {"com.google.Chrome"});
    EXPECT_FALSE(f.control.activateApplication("com.google.Chrome"));
}

TEST(BrowserControl, TerminatesOnlyTheCurrentUsersMatchingProcesses)
{
    Fixture f;
    f.lister->list = {
        proc(100, "/opt/google/chrome/chrome"),
        proc(101, "/opt/google/chrome/chrome", kMe, 100),
        proc(200, "/usr/lib/firefox/firefox", kOther),
        proc(201, "/opt/brave.com/brave/brave", kOther),
        proc(300, "/usr/lib/firefox/firefox"),
        proc(301, "/usr/lib/firefox/firefox"),
        proc(400, "/usr/bin/vim"),
    };
    f.signaller->refuse = {301};
    const QVariantMap report = f.control.terminateBrowsers(
        {"com.google.Chrome", "org.mozilla.firefox", "com.google.Chrome", "com.brave.Browser", "org.vim.Vim"});
    EXPECT_EQ(f.signaller->signalled, (std::vector<qint32> {100, 300, 301}));
    EXPECT_EQ(texts(report.value("terminated")), (QStringList {"com.google.Chrome", "org.mozilla.firefox"}));
    EXPECT_EQ(texts(report.value("refused")), QStringList {"org.mozilla.firefox"});
    QStringList notRunning = texts(report.value("notRunning"));
    notRunning.sort();
    // Brave runs only for another user: for us it is not running.
    EXPECT_EQ(notRunning, (QStringList {"com.brave.Browser", "org.vim.Vim"}));
    EXPECT_EQ(report.size(), 3);
}

TEST(BrowserControl, EmptyRequestTerminatesNothing)
{
    Fixture f;
    f.lister->list = {proc(300, "/usr/lib/firefox/firefox")};
    const QVariantMap report = f.control.terminateBrowsers({});
    EXPECT_TRUE(f.signaller->signalled.empty());
    for (const char *key : {"terminated", "refused", "notRunning"}) {
        ASSERT_TRUE(report.contains(key)) << key;
        EXPECT_TRUE(report.value(key).toList().isEmpty()) << key;
    }
}

TEST(BrowserControl, ActivatesOnlyARunningBrowserByItsDesktopEntry)
{
    Fixture f;
    f.lister->list = {proc(300, "/usr/lib/firefox/firefox"), proc(200, "/opt/google/chrome/chrome", kOther)};
    EXPECT_FALSE(f.control.activateApplication(""));
    EXPECT_FALSE(f.control.activateApplication("com.google.Chrome")); // another user's only
    EXPECT_FALSE(f.control.activateApplication("com.apple.Safari"));
    EXPECT_TRUE(f.launcher->launched.empty());
    EXPECT_TRUE(f.control.activateApplication("org.mozilla.firefox"));
    ASSERT_EQ(f.launcher->launched.size(), 1u);
    EXPECT_EQ(f.launcher->launched[0].value(0), "firefox.desktop");
    f.launcher->result = false;
    EXPECT_FALSE(f.control.activateApplication("org.mozilla.firefox"));
}

TEST(BrowserControl, ChannelMethodsReachTheInjectedControl)
{
    Fixture f;
    f.lister->list = {proc(300, "/usr/lib/firefox/firefox")};
    QQmlEngine engine;
    auto delegate = std::make_shared<twk::host::AppDelegate>();
    delegate->browserArea().setBrowserControl(
        std::make_shared<BrowserControl>(f.lister, f.signaller, f.launcher, kMe, kDesktop));
    delegate->applicationDidFinishLaunching(&engine);

    auto call = [&](const QString &method, const QVariant &args) {
        std::optional<twk::channels::ChannelResult> result;
        QObject context;
        twk::channels::MethodChannel(
            twk::channels::ExtensionsChannel::kName, twk::channels::ChannelMessenger::of(&engine))
            .invokeMethod(method, args, &context, [&](const auto &r) { result = r; });
        QDeadlineTimer deadline(5000);
        while (!result && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        return result.value_or(twk::channels::ChannelResult::notImplemented());
    };
    const auto listed = call("listRunningBrowsers", {});
    ASSERT_TRUE(listed.isValue());
    EXPECT_EQ(listed.value().toList().size(), 1);
    const auto mixed = call("terminateBrowsers", QVariantMap {{"bundleIds", QVariantList {"org.mozilla.firefox", 3}}});
    ASSERT_TRUE(mixed.isValue());
    EXPECT_TRUE(f.signaller->signalled.empty()); // a list with a number counts as empty
    const auto quit = call("terminateBrowsers", QVariantMap {{"bundleIds", QVariantList {"org.mozilla.firefox"}}});
    EXPECT_EQ(texts(quit.value().toMap().value("terminated")), QStringList {"org.mozilla.firefox"});
    EXPECT_EQ(call("activateApplication", QVariantMap {{"bundleId", "org.mozilla.firefox"}}).value(), QVariant(true));
    EXPECT_EQ(call("activateApplication", {}).value(), QVariant(false));
}
