#include "browsers/running_browser.h"

namespace twk::setup {

namespace {

QString textOf(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QStringList textListOf(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return {};
    QStringList out;
    const QVariantList items = v.toList();
    for (const QVariant &item : items) {
        if (item.typeId() == QMetaType::QString)
            out << item.toString();
    }
    return out;
}

struct OutcomeNames {
    BrowserPromptOutcome outcome;
    const char *word; // as stored
    const char *member;
};
// In the order of the enumeration.
constexpr OutcomeNames kOutcomeNames[] {
    {BrowserPromptOutcome::shownNoBrowsers, "shown_no_browsers", "shownNoBrowsers"},
    {BrowserPromptOutcome::closed, "closed", "closed"},
    {BrowserPromptOutcome::refused, "refused", "refused"},
};

} // namespace

QString storedWord(BrowserPromptOutcome outcome)
{
    return kOutcomeNames[int(outcome)].word;
}

std::optional<BrowserPromptOutcome> outcomeFromStoredWord(const QString &word)
{
    for (const OutcomeNames &names : kOutcomeNames) {
        if (word == QLatin1String(names.word))
            return names.outcome;
    }
    return std::nullopt;
}

QString textForm(BrowserPromptOutcome outcome)
{
    return QStringLiteral("BrowserPromptOutcome.") + QLatin1String(kOutcomeNames[int(outcome)].member);
}

RunningBrowser parseRunningBrowser(const QVariantMap &entry)
{
    const QVariant pid = entry.value(QStringLiteral("pid"));
    return {textOf(entry, QStringLiteral("bundleId")), textOf(entry, QStringLiteral("name")),
        isInteger(pid) ? pid.toLongLong() : 0};
}

TerminateBrowsersResult parseTerminateBrowsersResult(const QVariantMap &reply)
{
    return {textListOf(reply, QStringLiteral("terminated")), textListOf(reply, QStringLiteral("refused")),
        textListOf(reply, QStringLiteral("notRunning"))};
}

} // namespace twk::setup
