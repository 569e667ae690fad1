#include "browsers/browser_prompt_state_repository.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace twk::setup {

std::optional<BrowserPromptOutcome> BrowserPromptStateRepository::read(const QString &focusSessionId) const
{
    const std::unique_ptr<startup::PreferenceStore> store = open();
    if (!store)
        return std::nullopt;
    const std::optional<QString> word = store->getString(browserPromptStateKey(focusSessionId));
    return word ? outcomeFromStoredWord(*word) : std::nullopt;
}

bool BrowserPromptStateRepository::writePromptOutcome(const QString &focusSessionId, BrowserPromptOutcome outcome) const
{
    const std::unique_ptr<startup::PreferenceStore> store = open();
    if (!store)
        return false;
    const QString stamp = now().toUTC().toString(Qt::ISODateWithMs);
    if (!store->setValue(browserPromptTimestampKey(focusSessionId), stamp))
        return false;
    return store->setValue(browserPromptStateKey(focusSessionId), storedWord(outcome));
}

Task<int> BrowserPromptStateRepository::clearAll() const
{
    const std::unique_ptr<startup::PreferenceStore> store = open();
    if (!store)
        return Task<int>::failed(Error::program(QStringLiteral("The preference store could not be opened")));
    int removed = 0;
    const QStringList keys = store->keys();
    for (const QString &key : keys) {
        if (!key.startsWith(kStatePrefix))
            continue;
        if (!store->remove(key))
            return Task<int>::failed(Error::program(QStringLiteral("Could not remove ") + key));
        if (!key.startsWith(kStampPrefix))
            ++removed;
    }
    return Task<int>::ready(removed);
}

void BrowserPromptStateRepository::pruneBrowserPromptStates() const
{
    const std::unique_ptr<startup::PreferenceStore> store = open();
    if (!store)
        return;
    const QDateTime present = now();
    const qint64 nowMicros = present.toMSecsSinceEpoch() * 1000;
    const QStringList keys = store->keys();
    for (const QString &key : keys) {
        if (!key.startsWith(kStampPrefix))
            continue;
        const std::optional<QString> text = store->getString(key);
        const std::optional<qint64> stamp = text ? isoDateTimeMicroseconds(*text) : std::nullopt;
        if (stamp && nowMicros - *stamp <= kKeptMicroseconds)
            continue;
        if (!store->remove(key) || !store->remove(browserPromptStateKey(key.mid(kStampPrefix.size()))))
            return;
    }
    const QStringList left = store->keys();
    for (const QString &key : left) {
        if (!key.startsWith(kStatePrefix) || key.startsWith(kStampPrefix))
            continue;
        if (left.contains(browserPromptTimestampKey(key.mid(kStatePrefix.size()))))
            continue;
        if (!store->remove(key))
            return;
    }
}

BrowserPromptStateRepository browserPromptStateRepositoryProvider(const QString &preferencesPath)
{
    return BrowserPromptStateRepository(
        [preferencesPath] { return std::make_unique<startup::PreferenceStore>(preferencesPath); });
}

std::optional<qint64> isoDateTimeMicroseconds(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?)"
                       R"( ?(?:(Z|z)|([+-])(\d{2}):?(\d{2})?)?$)"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    auto number = [&m](int group) { return m.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime at;
    if (m.capturedLength(8) > 0) {
        at = QDateTime(date, time, QTimeZone::utc());
    } else if (m.capturedLength(9) > 0) {
        if (number(10) > 23 || number(11) > 59)
            return std::nullopt;
        const int minutes = number(10) * 60 + number(11);
        at = QDateTime(date, time, QTimeZone((m.captured(9) == QLatin1String("-") ? -60 : 60) * minutes));
    } else {
        at = QDateTime(date, time); // local time, like a text without a zone
    }
    if (!at.isValid())
        return std::nullopt;
    // The fraction to microseconds; further digits are cut off.
    const qint64 fraction = m.captured(7).leftJustified(6, QLatin1Char('0')).left(6).toLongLong();
    return at.toSecsSinceEpoch() * 1000 * 1000 + fraction;
}

} // namespace twk::setup
