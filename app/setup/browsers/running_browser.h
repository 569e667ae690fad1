#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace twk::setup {

// A browser process the host reports as running. One browser may run as
// several processes, each its own entry; the name is only for display.
struct RunningBrowser {
    QString bundleId;
    QString name;
    qint64 pid = 0;

    bool operator==(const RunningBrowser &other) const { return bundleId == other.bundleId && pid == other.pid; }
};

// The host's answer to a quit request: which identifiers accepted it, refused
// it, or had no process to ask.
struct TerminateBrowsersResult {
    QStringList terminated;
    QStringList refused;
    QStringList notRunning;

    bool operator==(const TerminateBrowsersResult &) const = default;
};

// The remembered outcome of the close-browsers prompt for one focus session.
enum class BrowserPromptOutcome { shownNoBrowsers, closed, refused };

// "shown_no_browsers", "closed", "refused": the words kept in the preferences.
QString storedWord(BrowserPromptOutcome outcome);
std::optional<BrowserPromptOutcome> outcomeFromStoredWord(const QString &word);
// "BrowserPromptOutcome.closed" and so on.
QString textForm(BrowserPromptOutcome outcome);

// One entry of listRunningBrowsers: missing texts read as empty, a missing or
// non-integer pid as 0.
RunningBrowser parseRunningBrowser(const QVariantMap &entry);
// Each of the three keys as a list of texts when it is one, else empty.
TerminateBrowsersResult parseTerminateBrowsersResult(const QVariantMap &reply);

} // namespace twk::setup
