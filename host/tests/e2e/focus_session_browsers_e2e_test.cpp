// A first focus session on a fresh machine, as a user lives it, with real
// browsers looking at the result: sign in through the window, the set-up
// wizard on the real host operations (the session back end registers the
// staged daemon, the root goes into a throwaway trust store and NSS database,
// the desktop proxy is a fake gsettings), a new session with one site always
// allowed and two always blocked, headless Chromium and Firefox ESR through
// the proxy the host switched on (an allowed page with an image from a blocked
// site among their loads), a restart of App mid-session, hold to cancel, the
// rating, and the browsers going direct again.
#include "app_delegate.h"
#include "channel_test_support.h"
#include "fake_gsettings.h"
#include "platform/daemon/service_manager.h"

#include "app_entry.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "settings/user_settings_notifier.h"
#include "sessions_routes.h"
#include "support/qml_harness.h"
#include "support/test_support.h"
#include "support/window_driver.h"
#include "wizard/setup_routes.h"

#include "twk/testing/headless_browsers.h"
#include "twk/testing/qprocess_lifetime.h"
#include "twk/testing/test_pki.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

namespace twk::host {
namespace {

using setup::test::FakeGsettings;
using setup::test::ScopedEnv;
using twk::test::waitUntil;

const QString kAllowed = QStringLiteral("allowed.test");
const QString kBlocked = QStringLiteral("blocked.test");
const QString kPlainBlocked = QStringLiteral("plain-blocked.test");
// The agent's block page carries this title; the test sites never do.
const QString kBlockPageTitle = QStringLiteral("Paused during your focus session");

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// QProcess::execute, tied to the test's life.
int execute(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    twk::testing::tieToTest(p);
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// A program of the test running beside it; its output is collected as it comes.
class Peer {
public:
    ~Peer()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(8000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
    void start(const QString &program, const QStringList &arguments)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        twk::testing::tieToTest(process);
        process.start(program, arguments);
    }
    QString output()
    {
        seen += process.readAll();
        return QString::fromUtf8(seen);
    }
    // The first capture of `pattern` in the output, waited for.
    QString await(const QRegularExpression &pattern, int ms = 30000)
    {
        QString found;
        waitUntil(
            [&] {
                const auto m = pattern.match(output());
                if (m.hasMatch())
                    found = m.captured(1);
                return m.hasMatch() || process.state() == QProcess::NotRunning;
            },
            ms);
        return found;
    }

    QProcess process;
    QByteArray seen;
};

// Reads a GVariant text as gsettings prints it: "'127.0.0.1'", "8080",
// "['localhost', '::1']".
QString gvariantText(const QString &value)
{
    QString v = value.trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))
        v = v.mid(1, v.size() - 2);
    return v;
}
QStringList gvariantList(const QString &value)
{
    QStringList out;
    const QString inner = value.trimmed().remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    for (const QString &item : inner.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << gvariantText(item);
    return out;
}

// The desktop proxy as the host left it in the fake gsettings.
struct DesktopProxySettings {
    QString mode;
    QString httpHost, httpsHost;
    QString httpPort, httpsPort;
    QStringList ignoreHosts;

    static DesktopProxySettings read(const FakeGsettings &g)
    {
        DesktopProxySettings s;
        s.mode = gvariantText(g.get("org.gnome.system.proxy", "mode"));
        s.httpHost = gvariantText(g.get("org.gnome.system.proxy.http", "host"));
        s.httpPort = g.get("org.gnome.system.proxy.http", "port");
        s.httpsHost = gvariantText(g.get("org.gnome.system.proxy.https", "host"));
        s.httpsPort = g.get("org.gnome.system.proxy.https", "port");
        s.ignoreHosts = gvariantList(g.get("org.gnome.system.proxy", "ignore-hosts"));
        return s;
    }
};

// On a GNOME-like desktop Chromium takes its proxy from these same keys
// (mode, the http and https host and port, ignore-hosts). Headless here has
// no desktop session, so the test reads what the host wrote and hands it to
// Chromium as the command-line form of the same configuration; an "auto" or
// unknown mode is no configuration this test expects the host to leave.
QStringList chromiumProxyArguments(const DesktopProxySettings &s)
{
    if (s.mode == QLatin1String("none"))
        return {QStringLiteral("--no-proxy-server")};
    if (s.mode != QLatin1String("manual"))
        return {};
    return {
        QStringLiteral("--proxy-server=http=%1:%2;https=%3:%4").arg(s.httpHost, s.httpPort, s.httpsHost, s.httpsPort),
        QStringLiteral("--proxy-bypass-list=") + s.ignoreHosts.join(QLatin1Char(';'))};
}

// Firefox keeps its own proxy preferences; "system" would read the same
// gsettings keys, so the test writes their manual equivalent into user.js.
QByteArray firefoxProxyPrefs(const DesktopProxySettings &s)
{
    if (s.mode != QLatin1String("manual"))
        return "user_pref(\"network.proxy.type\", 0);\n";
    return QStringLiteral("user_pref(\"network.proxy.type\", 1);\n"
                          "user_pref(\"network.proxy.http\", \"%1\");\n"
                          "user_pref(\"network.proxy.http_port\", %2);\n"
                          "user_pref(\"network.proxy.ssl\", \"%3\");\n"
                          "user_pref(\"network.proxy.ssl_port\", %4);\n"
                          "user_pref(\"network.proxy.no_proxies_on\", \"%5\");\n"
                          "user_pref(\"network.proxy.allow_hijacking_localhost\", false);\n")
        .arg(s.httpHost, s.httpPort, s.httpsHost, s.httpsPort, s.ignoreHosts.join(QStringLiteral(", ")))
        .toUtf8();
}

QStringList qStrings(const std::vector<std::string> &items)
{
    QStringList out;
    for (const auto &item : items)
        out << QString::fromStdString(item);
    return out;
}

struct PageLoad {
    bool finished = false;
    QString dom; // Chromium's serialised DOM; empty for Firefox
    QString log;
    QString errors; // the browser's own complaints, for a failure's message
};

class FocusSessionBrowsersE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chromium_ = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        firefox_ = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
        certutil_ = QStandardPaths::findExecutable(QStringLiteral("certutil"));
        python_ = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (chromium_.isEmpty() || certutil_.isEmpty() || python_.isEmpty())
            GTEST_SKIP() << "needs chromium, certutil (libnss3-tools) and python3 (.ci/packages.txt)";
        ASSERT_TRUE(root_.isValid());
        artefacts_ = QStringLiteral(TWK_E2E_ARTEFACTS_DIR);
        QDir(artefacts_).removeRecursively();
        QDir().mkpath(artefacts_);

        // The sites' certificate comes from a CA of the test's own, which the
        // agent trusts upstream and the browsers trust when they go direct.
        const twk::testing::TestCa publicCa("Tarnwick E2E Public Root");
        const auto leaf = publicCa.issueServer({kAllowed.toStdString(), kBlocked.toStdString()});
        writeFile(path("sites/chain.pem"), QByteArray::fromStdString(leaf.chainPem));
        writeFile(path("sites/key.pem"), QByteArray::fromStdString(leaf.keyPem));
        writeFile(path("pkexec"), "#!/bin/sh\nexec \"$@\"\n");
        QFile::setPermissions(path("pkexec"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(path("public-ca.pem"), QByteArray::fromStdString(publicCa.certPem()));
        sites_.start(python_,
            {QStringLiteral(TWK_E2E_SITES_SCRIPT), "--cert", path("sites/chain.pem"), "--key", path("sites/key.pem")});
        const QRegularExpression ports(QStringLiteral("PORTS (\\d+ \\d+)"));
        const QStringList sitePorts = sites_.await(ports).split(QLatin1Char(' '));
        ASSERT_EQ(sitePorts.size(), 2) << sites_.output().toStdString();
        httpsPort_ = sitePorts[0].toUShort();
        httpPort_ = sitePorts[1].toUShort();

        backend_.start(QStringLiteral(TWK_DEVBACKEND_BINARY), {"--port", "0", "--db", path("backend.db")});
        const QString backendPort =
            backend_.await(QRegularExpression(QStringLiteral("Listening on http://127.0.0.1:(\\d+)")));
        ASSERT_FALSE(backendPort.isEmpty()) << backend_.output().toStdString();
        backendUrl_ = QStringLiteral("http://127.0.0.1:") + backendPort;

        // The user's own desktop proxy before Tarnwick: none.
        gsettings_.put("org.gnome.system.proxy", "mode", "'none'");
        daemonPort_ = freePort();
        proxyPort_ = freePort();
        // The browsers' home: Chromium reads its NSS database from there, and
        // the host's certificate installation writes to that same database.
        // Like any user's, it already trusts the public roots (here the test's);
        // the host adds its own root beside them.
        const QString nssDb = path("browser-home/.pki/nssdb");
        QDir().mkpath(nssDb);
        ASSERT_EQ(execute(certutil_, {"-N", "--empty-password", "-d", "sql:" + nssDb}), 0);
        ASSERT_EQ(execute(certutil_,
                      {"-A", "-d", "sql:" + nssDb, "-n", "E2E public root", "-t", "C,,", "-i", path("public-ca.pem")}),
            0);
        const QString emptyRoot = path("empty");
        QDir().mkpath(emptyRoot);
        const std::vector<std::pair<const char *, QString>> settings {
            {"TWK_HOST_STATE_DIR", path("host-state")},
            {"TWK_PREFERENCES_PATH", path("app-data/preferences.ini")}, // the host's side of App's settings
            {"TWK_SERVICE_MANAGER", "session"},
            // The supervisor the registration starts ends with this run.
            {common::kEnvSupervisorBoundTo, QString::number(QCoreApplication::applicationPid())},
            {"TWK_BUNDLE_PATH", TWK_TEST_BUNDLE},
            {"TWK_DAEMON_HOME", path("daemon-home")},
            {"TWK_DAEMON_PORT", QString::number(daemonPort_)},
            {"TWK_DAEMON_LOG", "stderr"},
            {"TWK_SHARED_CERT_PATH", path("Tarnwick-ca-cert.pem")},
            {"TWK_TRUST_DIR", path("trust")},
            {"TWK_TRUST_REFRESH", "/bin/true"},
            {"TWK_NFT", "/bin/false"}, // the machine's nftables are no test's: the desktop proxy it is
            {"TWK_USER_TRUST_DIR", ""},
            {"TWK_NSS_DB", nssDb},
            {"TWK_CERTUTIL", certutil_},
            {"TWK_CERT_TMPDIR", path("")},
            {"TWK_GSETTINGS", gsettings_.program()},
            {"TWK_AGENT_LISTEN_PORT", QString::number(proxyPort_)},
            {"TWK_AGENT_TRANSPARENT_PORT", QString::number(freePort())},
            {"TWK_API_BASE_URL", backendUrl_},
            {"TWK_SESSION_BASE_URL", backendUrl_},
            {"TWK_AGENT_UPSTREAM_CA_FILE", path("public-ca.pem")},
            {"TWK_AGENT_RESOLVE",
                QStringLiteral("%1=127.0.0.1,%2=127.0.0.1,%3=127.0.0.1").arg(kAllowed, kBlocked, kPlainBlocked)},
            // No browser runs and none is installed, as far as App can tell:
            // the running-browsers offer and the Gecko warning stay away, and
            // the browsers the test starts are its own.
            {"TWK_PROC_ROOT", emptyRoot},
            {"TWK_SYSTEM_ROOT", emptyRoot},
            {"TWK_HOME", emptyRoot},
            {"TWK_SETTINGS_OPENER", "/bin/true"},
            // Not running as root, the certificate's installation asks pkexec;
            // here the administrator says yes at once.
            {"TWK_PKEXEC", path("pkexec")},
        };
        for (const auto &[name, value] : settings)
            env_.push_back(std::make_unique<ScopedEnv>(name, value.toUtf8()));
    }

    void TearDown() override
    {
        closeApp();
        if (!chromium_.isEmpty() && !certutil_.isEmpty() && !python_.isEmpty()) {
            const auto manager = daemon::makeServiceManager(daemon::ServiceManagerSettings::fromEnvironment());
            manager->unregisterService();
            if (HasFailure())
                std::cerr << logs().toStdString();
        }
        env_.clear();
    }

    QString path(const QString &name) const { return root_.filePath(name); }
    QString logs()
    {
        return QStringLiteral("--- daemon\n") + readFile(path("host-state/daemon.log")) + "--- backend\n" +
            backend_.output() + "--- sites\n" + sites_.output();
    }

    // App in its window with the real host behind its channels, as
    // `Tarnwick` starts it.
    void openApp()
    {
        app_ = std::make_unique<test::QmlHarness>([&](AppConfig &c) {
            c.appDataDir = path("app-data");
            c.preferencesPath = path("app-data/preferences.ini");
            c.apiBaseUrl = QUrl(backendUrl_);
            c.sessionBaseUrl = QUrl(backendUrl_);
            c.daemonUrl = QUrl(QStringLiteral("ws://localhost:%1/ws").arg(daemonPort_));
        });
        delegate_ = std::make_shared<AppDelegate>();
        delegate_->applicationDidFinishLaunching(app_->view->engine());
        app_->view->resize(1440, 900);
        app_->scope->navigator()->pushNamed(app_->scope->initialRoute());
        ASSERT_TRUE(app_->showActive(app::mainQmlUrl()));
        window_ = std::make_unique<test::WindowDriver>(*app_->view);
    }
    // The window closes and the host ends; the daemon and its agent live on.
    void closeApp()
    {
        window_.reset();
        app_.reset();
        delegate_.reset();
    }

    QQuickItem *item(const char *name, QQuickItem *under = nullptr) const { return window_->item(name, under); }
    static bool usable(QQuickItem *it) { return it && it->isVisible() && it->isEnabled(); }
    QString route() const { return app_->scope->navigator()->currentRoute(); }
    QObject *activeController() const
    {
        return test::findNamed<QObject>(app_->view->contentItem(), "activeSessionController");
    }
    // The countdown in seconds, or -1 while there is none.
    int remainingSeconds() const
    {
        QObject *c = activeController();
        if (!c)
            return -1;
        int total = 0;
        const QStringList parts = c->property("remainingText").toString().split(QLatin1Char(':'));
        if (parts.size() < 2)
            return -1;
        for (const QString &p : parts)
            total = total * 60 + p.toInt();
        return total;
    }

    // Every step of the set-up wizard, as a user presses through it: the
    // step's own button while it is not done, else the pager's next arrow,
    // and "Begin" on the last page.
    void completeSetupWizard()
    {
        ASSERT_TRUE(waitUntil([&] { return route() == twk::setup::SetupRoutes::kWizard; }, 30000))
            << "the home page did not open the set-up wizard; route " << route().toStdString();
        QObject *pager = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (pager = test::findNamed<QObject>(app_->view->contentItem(), "setupWizardPager")) != nullptr;
        }));
        const bool finished = waitUntil(
            [&] {
                if (route() != twk::setup::SetupRoutes::kWizard)
                    return true;
                const int index = pager->property("currentIndex").toInt();
                const QByteArray pageName = "stepPagerPage" + QByteArray::number(index);
                QQuickItem *page = item(pageName.constData());
                if (!page)
                    return false;
                if (QQuickItem *begin = item("beginButton", page); usable(begin)) {
                    window_->click(begin);
                    waitUntil([&] { return route() != twk::setup::SetupRoutes::kWizard; }, 3000);
                    return false;
                }
                // The proxy connection's page holds two cards side by side and
                // shows the one of the controller's variant: the one aligned with the page.
                QQuickItem *primary = item("setupStepPrimary", page);
                qreal nearest = std::numeric_limits<qreal>::max();
                for (const char *card : {"enableNetworkExtensionCard", "reEnableNetworkExtensionCard"}) {
                    if (QQuickItem *c = item(card, page)) {
                        const qreal dx = std::abs(c->mapToScene({0, 0}).x() - page->mapToScene({0, 0}).x());
                        if (dx < nearest) {
                            nearest = dx;
                            primary = item("setupStepPrimary", c);
                        }
                    }
                }
                QQuickItem *next = item("stepPagerNext");
                if (usable(next)) {
                    window_->click(next);
                    // A press during the slide would start it again: wait for it to land.
                    waitUntil([&] { return pager->property("currentIndex").toInt() != index; }, 3000);
                } else if (usable(primary)) {
                    // Pressed again only when the step ended without success: the user retrying.
                    window_->click(primary);
                    waitUntil([&] { return !usable(primary) || usable(item("stepPagerNext")); }, 5000);
                }
                return false;
            },
            120000);
        if (!finished)
            app_->view->grabWindow().save(QDir(artefacts_).filePath("setup-wizard-stuck.png"));
        ASSERT_TRUE(finished) << "set-up wizard stuck on page " << pager->property("currentIndex").toInt() << "\n"
                              << logs().toStdString();
    }

    // One page load in headless Chromium through the proxy the host set,
    // with a screenshot kept as an artefact.
    PageLoad chromiumLoad(const QString &url, const QString &shot, const QStringList &extra = {})
    {
        const QStringList proxy = chromiumProxyArguments(DesktopProxySettings::read(gsettings_));
        EXPECT_FALSE(proxy.isEmpty()) << "the desktop proxy is in a mode the browsers cannot follow: "
                                      << DesktopProxySettings::read(gsettings_).mode.toStdString();
        const QString profile = path(QStringLiteral("chromium-") + shot);
        std::vector<std::string> flags {// Going direct, the names still reach the test's sites.
            QStringLiteral("--host-resolver-rules=MAP %1 127.0.0.1, MAP %2 127.0.0.1, MAP %3 127.0.0.1")
                .arg(kAllowed, kBlocked, kPlainBlocked)
                .toStdString()};
        for (const QString &arg : extra + proxy)
            flags.push_back(arg.toStdString());
        PageLoad load = runBrowser(chromium_,
            qStrings(twk::testing::chromiumArguments(profile.toStdString(),
                QDir(artefacts_).filePath(shot + ".png").toStdString(), url.toStdString(), flags)));
        load.dom = QString::fromStdString(twk::testing::domOf(load.log.toStdString()));
        return load;
    }

    // One page load in headless Firefox ESR with its own profile: the root
    // imported into the profile's cert9.db with certutil, as the import guide
    // has the user do, and the host's proxy in its preferences.
    PageLoad firefoxLoad(const QString &url, const QString &shot, const QString &rootPem, const QByteArray &prefs = {})
    {
        const QString profile = path(QStringLiteral("firefox-") + shot);
        QDir().mkpath(profile);
        for (const auto &command : twk::testing::nssDatabaseCommands(certutil_.toStdString(), profile.toStdString(),
                 {{"Tarnwick", rootPem.toStdString()}, {"E2E public root", path("public-ca.pem").toStdString()}})) {
            const QStringList args = qStrings(command);
            execute(args.front(), args.mid(1));
        }
        writeFile(profile + "/user.js",
            firefoxProxyPrefs(DesktopProxySettings::read(gsettings_)) +
                "user_pref(\"network.dns.forceResolve\", \"127.0.0.1\");\n" +
                QByteArray::fromStdString(twk::testing::firefoxQuietPrefs()) + prefs);
        return runBrowser(firefox_,
            qStrings(twk::testing::firefoxArguments(
                profile.toStdString(), QDir(artefacts_).filePath(shot + ".png").toStdString(), url.toStdString())));
    }

    PageLoad runBrowser(const QString &program, const QStringList &args)
    {
        QProcess browser;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Everything the browsers keep goes below the test's home.
        env.insert("HOME", path("browser-home"));
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "DISPLAY"})
            env.remove(name);
        browser.setProcessEnvironment(env);
        // SIGTERM: a browser ends the processes it started.
        twk::testing::tieToTest(browser, SIGTERM);
        browser.start(program, args);
        PageLoad load;
        // App keeps running meanwhile: its event loop turns while the browser loads.
        load.finished = waitUntil([&] { return browser.state() == QProcess::NotRunning; }, 90000);
        if (!load.finished) {
            browser.kill();
            browser.waitForFinished(5000);
        }
        load.log = QString::fromUtf8(browser.readAllStandardOutput());
        load.errors = QString::fromUtf8(browser.readAllStandardError()).right(4000);
        return load;
    }

    // Requests the test's sites received for `path` of `host` from a browser
    // whose user agent contains `agent`.
    int siteRequests(const QString &host, const QString &agent, const QString &path = QStringLiteral("/"))
    {
        const QRegularExpression line(QStringLiteral("^REQUEST \\w+ %1 %3 .*%2.*$")
                                          .arg(QRegularExpression::escape(host), QRegularExpression::escape(agent),
                                              QRegularExpression::escape(path)),
            QRegularExpression::MultilineOption);
        int n = 0;
        for (auto it = line.globalMatch(sites_.output()); it.hasNext(); it.next())
            ++n;
        return n;
    }
    QString httpsUrl(const QString &host) const { return QStringLiteral("https://%1:%2/").arg(host).arg(httpsPort_); }
    QString httpUrl(const QString &host) const { return QStringLiteral("http://%1:%2/").arg(host).arg(httpPort_); }
    // The allowed site's page that embeds an image of the blocked one.
    QString imagePagePath() const { return QStringLiteral("/with-image?from=") + kBlocked; }
    QString imagePageUrl() const { return httpsUrl(kAllowed) + imagePagePath().mid(1); }
    static QString pixelPath() { return QStringLiteral("/pixel.png"); }

    // How many requests for `host` the daemon's decision record counts with
    // `verdict`: the agent's decisions as the daemon kept them.
    int recordedDecisions(const QString &verdict, const QString &host) const
    {
        const QString record = readFile(path(QStringLiteral("daemon-home/twk-decisions-%1.log").arg(::getuid())));
        int n = 0;
        for (const QString &line : record.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() == 5 && fields[1] == verdict && fields[2] == host)
                n += fields[3].toInt();
        }
        return n;
    }
    // The blocked image reached the agent and was refused there, not lost on the way.
    void expectImageRefusedByTheAgent(int before, const std::string &what)
    {
        EXPECT_TRUE(waitUntil([&] { return recordedDecisions("blocked-resource", kBlocked) > before; }, 10000))
            << what << ": no blocked-resource decision for " << kBlocked.toStdString() << " in the record\n"
            << logs().toStdString();
    }

    // The agent filters: the allowed site loads through it with no
    // certificate error, both blocked sites show the block page and never
    // reach their server.
    // Chromium speaks h2 to the agent inside the tunnel unless told to keep to HTTP/1.1.
    void expectChromiumFiltered(const QString &phase, bool http11 = false)
    {
        const QStringList extra = http11 ? QStringList {QStringLiteral("--disable-http2")} : QStringList {};
        const QString protocol = http11 ? QStringLiteral("protocol:http/1.1") : QStringLiteral("protocol:h2");
        const int allowedBefore = siteRequests(kAllowed, "HeadlessChrome");
        const PageLoad allowed = chromiumLoad(httpsUrl(kAllowed), phase + "-chromium-allowed", extra);
        EXPECT_TRUE(allowed.finished);
        EXPECT_TRUE(allowed.dom.contains("test-site:" + kAllowed))
            << phase.toStdString() << ": " << allowed.log.toStdString();
        EXPECT_TRUE(allowed.dom.contains(protocol)) << phase.toStdString() << ": " << allowed.dom.toStdString();
        EXPECT_GT(siteRequests(kAllowed, "HeadlessChrome"), allowedBefore);

        // An allowed page loads with an image from a blocked site in it; the image does not.
        const int imagesBefore = siteRequests(kBlocked, "HeadlessChrome", pixelPath());
        const int refusedBefore = recordedDecisions("blocked-resource", kBlocked);
        const PageLoad embedding = chromiumLoad(imagePageUrl(), phase + "-chromium-allowed-image", extra);
        EXPECT_TRUE(embedding.finished);
        EXPECT_TRUE(embedding.dom.contains("test-site:" + kAllowed))
            << phase.toStdString() << ": " << embedding.log.toStdString();
        EXPECT_TRUE(embedding.dom.contains("image:failed"))
            << phase.toStdString() << ": " << embedding.dom.toStdString();
        EXPECT_EQ(siteRequests(kBlocked, "HeadlessChrome", pixelPath()), imagesBefore)
            << phase.toStdString() << ": the blocked image got through";
        expectImageRefusedByTheAgent(refusedBefore, phase.toStdString() + " chromium");

        for (const QString &url : {httpsUrl(kBlocked), httpUrl(kPlainBlocked)}) {
            const QString host = QUrl(url).host();
            const int before = siteRequests(host, "HeadlessChrome");
            const PageLoad blocked =
                chromiumLoad(url, phase + "-chromium-" + QUrl(url).scheme() + "-" + host.section('.', 0, 0), extra);
            EXPECT_TRUE(blocked.finished);
            EXPECT_TRUE(blocked.dom.contains(kBlockPageTitle))
                << phase.toStdString() << " " << url.toStdString() << ": " << blocked.log.toStdString()
                << blocked.errors.toStdString();
            EXPECT_EQ(siteRequests(host, "HeadlessChrome"), before) << url.toStdString() << " got through";
        }

        // The block page takes the browser's dark look as the App does.
        const QString lightShot = phase + "-chromium-https-" + kBlocked.section('.', 0, 0);
        const QString darkShot = lightShot + "-dark";
        const PageLoad dark = chromiumLoad(httpsUrl(kBlocked), darkShot,
            extra +
                QStringList {
                    QStringLiteral("--force-dark-mode"), QStringLiteral("--blink-settings=preferredColorScheme=0")});
        EXPECT_TRUE(dark.dom.contains(kBlockPageTitle)) << phase.toStdString() << ": " << dark.log.toStdString();
        EXPECT_GT(cornerLightness(lightShot), 0.6) << phase.toStdString() << ": the light block page is not light";
        EXPECT_LT(cornerLightness(darkShot), 0.4) << phase.toStdString() << ": the dark block page is not dark";
    }

    // How light a screenshot's top-left corner is (0 black, 1 white); -1 when there is none.
    double cornerLightness(const QString &shot) const
    {
        const QImage image(QDir(artefacts_).filePath(shot + ".png"));
        return image.isNull() ? -1.0 : image.pixelColor(4, 4).lightnessF();
    }

    QTemporaryDir root_;
    QString artefacts_;
    QString chromium_, firefox_, certutil_, python_;
    Peer sites_, backend_;
    quint16 httpsPort_ = 0, httpPort_ = 0;
    QString backendUrl_;
    quint16 daemonPort_ = 0, proxyPort_ = 0;
    FakeGsettings gsettings_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::unique_ptr<test::QmlHarness> app_;
    std::unique_ptr<test::WindowDriver> window_;
    std::shared_ptr<AppDelegate> delegate_;
};

TEST_F(FocusSessionBrowsersE2eTest, SetUpASessionFilteredInBrowsersSurvivesARestartThenDirectAgain)
{
    openApp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(window_->signIn("demo@tarnwick.test", "focus-demo-2026"));
    ASSERT_TRUE(waitUntil([&] { return route() != QLatin1String("/login"); }, 20000)) << logs().toStdString();

    // A fresh machine: the home page opens the set-up wizard.
    completeSetupWizard();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(route().toStdString(), sessions::SessionsRoutes::kHome.toStdString());
    EXPECT_TRUE(readFile(path("trust/Tarnwick.crt")).contains("BEGIN CERTIFICATE"));
    QProcess listing;
    twk::testing::tieToTest(listing);
    listing.start(certutil_, {"-L", "-d", "sql:" + path("browser-home/.pki/nssdb")});
    listing.waitForFinished(10000);
    EXPECT_TRUE(listing.readAllStandardOutput().contains("Tarnwick"))
        << "the root is not in the browsers' NSS database";
    const QString rootPem = path("Tarnwick-ca-cert.pem");
    ASSERT_TRUE(readFile(rootPem).contains("BEGIN CERTIFICATE"));

    // A short hold, so that cancelling does not take the default half minute.
    auto *settings = app_->scope->container()->read<sessions::UserSettingsNotifier>();
    ASSERT_TRUE(waitUntil([&] { return settings->hasValue(); }));
    settings->setCancelHoldDuration(1);

    // The new-session wizard: Working, one site always allowed, two always blocked.
    ASSERT_TRUE(window_->startNewWorkingSession());
    ASSERT_TRUE(window_->wizardNext(1));
    // The step slides in first; a click during that may land beside the toggle.
    const auto overridesOpen = [&] { return item("overridesSection")->property("open").toBool(); };
    for (int attempt = 0; attempt < 5 && !overridesOpen(); ++attempt) {
        ASSERT_TRUE(window_->waitFor("overridesToggle"));
        window_->click("overridesToggle");
        waitUntil(overridesOpen, 1500);
    }
    ASSERT_TRUE(window_->waitFor("blockInput"));
    const auto addSite = [&](const char *input, const QString &host, const char *chip) {
        // The section grows open first; a click during that may land beside the field.
        for (int attempt = 0; attempt < 5 && !item(input)->hasActiveFocus(); ++attempt) {
            window_->click(input);
            waitUntil([&] { return item(input)->hasActiveFocus(); }, 1000);
        }
        window_->type(host);
        QTest::keyClick(app_->view.get(), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] {
            QQuickItem *c = item(chip);
            return c && c->property("text").toString() == host;
        })) << host.toStdString();
    };
    addSite("allowInput", kAllowed, "allowChip0");
    addSite("blockInput", kBlocked, "blockChip0");
    addSite("blockInput", kPlainBlocked, "blockChip1");
    ASSERT_TRUE(window_->wizardNext(2));
    ASSERT_TRUE(window_->waitFor("wizardPrimaryButton"));
    window_->click("wizardPrimaryButton");

    ASSERT_TRUE(waitUntil([&] { return route() == sessions::SessionsRoutes::kActiveSession; }, 30000))
        << logs().toStdString();
    ASSERT_TRUE(window_->waitFor("activeView", 45000)) << logs().toStdString();
    EXPECT_EQ(DesktopProxySettings::read(gsettings_).mode, QStringLiteral("manual"));
    EXPECT_EQ(DesktopProxySettings::read(gsettings_).httpsPort, QString::number(proxyPort_));

    expectChromiumFiltered("session");
    expectChromiumFiltered("session-http11", true);
    if (firefox_.isEmpty())
        std::cout << "firefox-esr not found: its checks are left out\n";
    if (!firefox_.isEmpty()) {
        const int before = siteRequests(kAllowed, "Firefox");
        EXPECT_TRUE(firefoxLoad(httpsUrl(kAllowed), "session-firefox-allowed", rootPem).finished);
        // The site answering Firefox's request means Firefox took the agent's certificate.
        EXPECT_GT(siteRequests(kAllowed, "Firefox"), before);
        EXPECT_TRUE(firefoxLoad(httpsUrl(kBlocked), "session-firefox-blocked", rootPem).finished);
        const int refusedBefore = recordedDecisions("blocked-resource", kBlocked);
        EXPECT_TRUE(firefoxLoad(imagePageUrl(), "session-firefox-allowed-image", rootPem).finished);
        EXPECT_GT(siteRequests(kAllowed, "Firefox", imagePagePath()), 0) << "the page loads";
        EXPECT_EQ(siteRequests(kBlocked, "Firefox", pixelPath()), 0) << "its blocked image does not";
        expectImageRefusedByTheAgent(refusedBefore, "firefox");
        // And kept to HTTP/1.1 inside the tunnel.
        const QByteArray http11 = "user_pref(\"network.http.http2.enabled\", false);\n";
        EXPECT_TRUE(firefoxLoad(httpsUrl(kAllowed), "session-http11-firefox-allowed", rootPem, http11).finished);
        EXPECT_GT(siteRequests(kAllowed, "Firefox"), before + 1);
        EXPECT_TRUE(firefoxLoad(httpsUrl(kBlocked), "session-http11-firefox-blocked", rootPem, http11).finished);
        EXPECT_EQ(siteRequests(kBlocked, "Firefox"), 0);
    }

    // The window closes mid-session: the proxy stays on, the agent keeps filtering.
    const int remainingBefore = remainingSeconds();
    ASSERT_GT(remainingBefore, 0);
    closeApp();
    expectChromiumFiltered("app-closed");
    openApp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return route() == sessions::SessionsRoutes::kActiveSession; }, 30000))
        << "no resume; route " << route().toStdString() << "\n"
        << logs().toStdString();
    ASSERT_TRUE(window_->waitFor("activeView", 45000)) << logs().toStdString();
    ASSERT_TRUE(waitUntil([&] { return remainingSeconds() > 0; }));
    // Taken up where it stood, not started again.
    EXPECT_LE(remainingSeconds(), remainingBefore);
    expectChromiumFiltered("resumed");

    // Hold to cancel with the keyboard: Space held past the hold time.
    settings = app_->scope->container()->read<sessions::UserSettingsNotifier>();
    ASSERT_TRUE(waitUntil([&] { return settings->hasValue(); }));
    ASSERT_TRUE(waitUntil([&] { return test::focusedName(*app_->view) == QLatin1String("holdButton"); }));
    QTest::keyPress(app_->view.get(), Qt::Key_Space);
    const bool left = waitUntil([&] { return route() == sessions::SessionsRoutes::kHome; }, 45000);
    QTest::keyRelease(app_->view.get(), Qt::Key_Space);
    ASSERT_TRUE(left) << logs().toStdString();

    ASSERT_TRUE(window_->rateFive());

    // The user's own settings are back, and the browsers go direct.
    ASSERT_TRUE(waitUntil([&] { return DesktopProxySettings::read(gsettings_).mode == QLatin1String("none"); }));
    for (const QString &url : {httpsUrl(kBlocked), httpUrl(kPlainBlocked)}) {
        const QString host = QUrl(url).host();
        const PageLoad direct =
            chromiumLoad(url, "after-chromium-" + QUrl(url).scheme() + "-" + host.section('.', 0, 0));
        EXPECT_TRUE(direct.dom.contains("test-site:" + host))
            << url.toStdString() << ": " << direct.log.toStdString() << direct.errors.toStdString();
        EXPECT_GT(siteRequests(host, "HeadlessChrome"), 0);
    }
    // The same page's image loads when nothing stands between: what the session refused was the image.
    const PageLoad embedding = chromiumLoad(imagePageUrl(), "after-chromium-allowed-image");
    EXPECT_TRUE(embedding.dom.contains("image:loaded"))
        << embedding.dom.toStdString() << embedding.errors.toStdString();
    EXPECT_GT(siteRequests(kBlocked, "HeadlessChrome", pixelPath()), 0);
    if (!firefox_.isEmpty()) {
        EXPECT_TRUE(firefoxLoad(httpsUrl(kBlocked), "after-firefox-blocked", rootPem).finished);
        EXPECT_GT(siteRequests(kBlocked, "Firefox"), 0);
    }
}

} // namespace
} // namespace twk::host
