/*
 * Keeps a picked duration both as numbers and as the texts being typed, with unlimited_ taking
 * precedence over the numbers. Typing passes through edit() to normalise(), which derives the
 * numbers and reports them, while a tapped preset or "no limit" sets the values directly.
 * Corrections to the texts and requests to select them are queued with later(), so they come after
 * the current change has been handled. Results leave through report(), as a signal and an optional
 * callback.
 */
#include "duration/duration_picker_controller.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>

namespace twk::sessions {

namespace {

// An empty or unreadable text counts as 0.
int numberIn(const QString &text)
{
    // "7a" gives 0, and so does a number too large for an int.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

const QList<DurationPickerController::Preset> &DurationPickerController::presetList()
{
    // The labels are only marked for translation here and translated in presets(), at each call.
    // The order matters, as tapPreset() and kNoLimitToggleBackPreset go by index.
    static const QList<Preset> presets = {
        {QT_TRANSLATE_NOOP("twk::sessions::DurationPicker", "30min"), 0, 30},
        {QT_TRANSLATE_NOOP("twk::sessions::DurationPicker", "1h"), 1, 0},
        {QT_TRANSLATE_NOOP("twk::sessions::DurationPicker", "2h"), 2, 0},
        {QT_TRANSLATE_NOOP("twk::sessions::DurationPicker", "4h"), 4, 0},
        {QT_TRANSLATE_NOOP("twk::sessions::DurationPicker", "8h"), 8, 0},
    };
    return presets;
}

DurationPickerController::DurationPickerController(QObject *parent)
    : QObject(parent)
{ }

QString DurationPickerController::twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

void DurationPickerController::setUp(int hours, int minutes, bool unlimited)
{
    // Only the first call counts, so a later one cannot overwrite what the user has entered.
    if (setUp_)
        return;
    setUp_ = true;
    unlimited_ = unlimited;
    hours_ = unlimited ? 0 : hours;
    minutes_ = unlimited ? 0 : minutes;
    hoursText_ = twoDigits(hours_);
    minutesText_ = twoDigits(minutes_);
    emit changed();
}

int DurationPickerController::selectedPreset() const
{
    // Needed because tapNoLimit() keeps the numbers: after 1h and then no limit they would still
    // match a preset.
    if (unlimited_)
        return -1;
    const QList<Preset> &presets = presetList();
    for (int i = 0; i < presets.size(); ++i) {
        if (presets[i].hours == hours_ && presets[i].minutes == minutes_)
            return i;
    }
    return -1;
}

QVariantList DurationPickerController::presets() const
{
    QVariantList out;
    for (const Preset &p : presetList())
        out.append(QVariantMap {
            {QStringLiteral("label"), QCoreApplication::translate("twk::sessions::DurationPicker", p.label)},
            {QStringLiteral("hours"), p.hours}, {QStringLiteral("minutes"), p.minutes}});
    return out;
}

FocusDuration DurationPickerController::value() const
{
    return unlimited_ ? FocusDuration::unlimited() : FocusDuration::ofMinutes(std::int64_t(hours_) * 60 + minutes_);
}

void DurationPickerController::edit(Field field, const QString &text)
{
    if (field == Hours)
        hoursText_ = text;
    else
        minutesText_ = text;
    emit changed();
    normalise();
}

void DurationPickerController::normalise()
{
    const int h = std::clamp(numberIn(hoursText_), 0, 99);
    int m = numberIn(minutesText_);

    // Nothing is stored or reported in this pass. The queued step switches to unlimited, clears
    // both fields and reports.
    if (h >= kUnlimitedFromHours) {
        later([this] {
            unlimited_ = true;
            hours_ = 0;
            minutes_ = 0;
            hoursText_ = twoDigits(0);
            minutesText_ = twoDigits(0);
            emit changed();
            emit focusReleaseRequested(Hours);
            report();
        });
        return;
    }
    if (m > 59) {
        // For 75 the number becomes 59 at once, and the text follows a turn later.
        m = 59;
        later([this] {
            minutesText_ = twoDigits(59);
            emit changed();
            emit selectAllRequested(Minutes);
        });
    } else if (minutesText_.size() == 2) {
        later([this] { emit selectAllRequested(Minutes); });
    }
    // Two characters fill a field, so selecting them lets the next key start afresh; a single
    // digit is left for a second to follow. Both lengths are tested, whichever field was edited.
    if (hoursText_.size() == 2)
        later([this] { emit selectAllRequested(Hours); });

    hours_ = h;
    minutes_ = m;
    emit changed();
    report();
}

void DurationPickerController::commit(Field field)
{
    normalise();
    if (unlimited_)
        return;
    // Pads only the field being left: "5" becomes "05".
    if (field == Hours)
        hoursText_ = twoDigits(hours_);
    else
        minutesText_ = twoDigits(minutes_);
    emit changed();
}

void DurationPickerController::submit(Field field)
{
    commit(field);
    if (field == Hours)
        emit focusRequested(Minutes);
    else
        emit focusReleaseRequested(Minutes);
}

void DurationPickerController::tapPreset(int index)
{
    const QList<Preset> &presets = presetList();
    if (index < 0 || index >= presets.size())
        return;
    // Cleared first of all, as value() would otherwise ignore the preset's numbers.
    unlimited_ = false;
    hours_ = presets[index].hours;
    minutes_ = presets[index].minutes;
    hoursText_ = twoDigits(hours_);
    minutesText_ = twoDigits(minutes_);
    emit changed();
    report();
}

void DurationPickerController::tapNoLimit()
{
    if (unlimited_) {
        // The second tap goes to a fixed preset, not back to the numbers that were kept.
        tapPreset(kNoLimitToggleBackPreset);
        return;
    }
    // The numbers and texts stay, dimmed.
    unlimited_ = true;
    emit changed();
    report();
}

void DurationPickerController::report()
{
    const FocusDuration duration = value();
    // An unlimited duration is sent as 0 minutes with the flag true, so a receiver has to look at
    // the flag before the number.
    emit picked(duration.minutes().value_or(0), duration.isUnlimited());
    if (onChanged_)
        onChanged_(duration);
}

void DurationPickerController::later(std::function<void()> action)
{
    // Queued on this object: a picker released before then does nothing.
    QTimer::singleShot(0, this, std::move(action));
}

} // namespace twk::sessions
