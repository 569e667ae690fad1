#include "platform/browsers/browser_control.h"

#include "platform/browsers/browser_table.h"
#include "platform/browsers/linux_browser_platform.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <unistd.h>

namespace twk::host::browsers {

const KnownBrowser *matchBrowser(const ProcessInfo &process)
{
    const QString path = process.executable;
    const QString file = QFileInfo(path).fileName();
    for (const KnownBrowser &b : knownBrowsers()) {
        for (const QString &e : b.executables) {
            if (e.startsWith(QLatin1Char('/')) && path.endsWith(e))
                return &b;
        }
    }
    for (const KnownBrowser &b : knownBrowsers()) {
        for (const QString &e : b.executables) {
            if (e.startsWith(QLatin1Char('/')))
                continue;
            // comm holds at most 15 bytes of the name; it only speaks when no path is known.
            if (file == e || (path.isEmpty() && process.command == e.left(15)))
                return &b;
        }
    }
    return nullptr;
}

namespace {

// ":0" and ":0.0" name the same X display; only the screen differs.
QString displayName(const QString &display)
{
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    const int dot = display.indexOf(QLatin1Char('.'), colon + 1);
    return colon >= 0 && dot > colon ? display.left(dot) : display;
}

bool startedHeadless(const ProcessInfo &process)
{
    for (const QString &arg : process.arguments) {
        // Chromium's --headless[=new|old]; Gecko takes -headless and --headless.
        if (arg == QLatin1String("--headless") || arg == QLatin1String("-headless") ||
            arg.startsWith(QLatin1String("--headless=")))
            return true;
    }
    return false;
}

} // namespace

bool belongsToDesktop(const ProcessInfo &process, const DesktopSession &session)
{
    if (startedHeadless(process))
        return false;
    if (!process.loginSession.isEmpty() && !session.loginSession.isEmpty() &&
        process.loginSession != session.loginSession)
        return false;
    const bool x11 = !process.display.isEmpty() && displayName(process.display) == displayName(session.display);
    const bool wayland = !process.waylandDisplay.isEmpty() && process.waylandDisplay == session.waylandDisplay;
    return x11 || wayland;
}

BrowserControl::BrowserControl(std::shared_ptr<ProcessLister> lister, std::shared_ptr<ProcessSignaller> signaller,
    std::shared_ptr<ApplicationLauncher> launcher, uid_t currentUser, DesktopSession session)
    : lister_(std::move(lister))
    , signaller_(std::move(signaller))
    , launcher_(std::move(launcher))
    , user_(currentUser)
    , session_(std::move(session))
{ }

std::unique_ptr<BrowserControl> BrowserControl::createDefault()
{
    const QString root = ProcProcessLister::defaultProcRoot();
    return std::make_unique<BrowserControl>(std::make_shared<ProcProcessLister>(root),
        std::make_shared<LinuxProcessSignaller>(root), std::make_shared<DesktopEntryLauncher>(), getuid(),
        ProcProcessLister::currentDesktopSession());
}

std::vector<BrowserControl::Running> BrowserControl::running() const
{
    const std::vector<ProcessInfo> all = lister_->processes();
    QHash<qint32, const KnownBrowser *> browserOf;
    for (const ProcessInfo &p : all) {
        if (p.uid != user_)
            continue;
        if (const KnownBrowser *b = matchBrowser(p))
            browserOf.insert(p.pid, b);
    }
    std::vector<Running> out;
    for (const ProcessInfo &p : all) {
        const KnownBrowser *b = browserOf.value(p.pid);
        if (!b)
            continue;
        // A child of the same browser is one of its helpers; quitting the parent ends it.
        if (browserOf.value(p.parentPid) == b || !belongsToDesktop(p, session_))
            continue;
        out.push_back({p, b});
    }
    return out;
}

QVariantList BrowserControl::listRunningBrowsers() const
{
    QVariantList list;
    for (const Running &r : running()) {
        list << QVariantMap {{QStringLiteral("bundleId"), r.browser->bundleId},
            {QStringLiteral("name"), r.browser->name.isEmpty() ? r.browser->bundleId : r.browser->name},
            {QStringLiteral("pid"), r.process.pid}};
    }
    return list;
}

QVariantMap BrowserControl::terminateBrowsers(const QStringList &bundleIds)
{
    const QSet<QString> requested(bundleIds.begin(), bundleIds.end());
    QStringList terminated;
    QStringList refused;
    QSet<QString> found;
    for (const Running &r : running()) {
        if (!requested.contains(r.browser->bundleId))
            continue;
        found.insert(r.browser->bundleId);
        if (signaller_->terminate(r.process) == SignalOutcome::Sent)
            terminated << r.browser->bundleId;
        else
            refused << r.browser->bundleId;
    }
    QStringList notRunning;
    for (const QString &id : requested) {
        if (!found.contains(id))
            notRunning << id;
    }
    auto list = [](const QStringList &ids) { return QVariantList(ids.begin(), ids.end()); };
    return {{QStringLiteral("terminated"), list(terminated)}, {QStringLiteral("refused"), list(refused)},
        {QStringLiteral("notRunning"), list(notRunning)}};
}

bool BrowserControl::activateApplication(const QString &bundleId)
{
    if (bundleId.isEmpty())
        return false;
    for (const Running &r : running()) {
        if (r.browser->bundleId == bundleId)
            // Launching a running browser's entry raises a window of that instance.
            return launcher_->launchDesktopEntry(r.browser->desktopEntries);
    }
    return false;
}

} // namespace twk::host::browsers
