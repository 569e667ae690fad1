#pragma once

#include "templates/focus_duration.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace twk::sessions {

// The logic of `DurationPicker`: two two-digit fields for hours
// and minutes, five preset chips and "No limit". The QML lays out and animates;
// every rule of what a keystroke, a commit or a chip does lives here.
//
// What the picker does "after the current frame" (switching to no limit at 24 h,
// clamping the minutes to 59, selecting a full field) is queued on this object:
// a picker that is gone by then does nothing. Every change the user makes is
// reported through `picked` (and the C++ callback); set-up reports nothing.
class DurationPickerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int hours READ hours NOTIFY changed)
    Q_PROPERTY(int minutes READ minutes NOTIFY changed)
    Q_PROPERTY(bool unlimited READ unlimited NOTIFY changed)
    Q_PROPERTY(QString hoursText READ hoursText NOTIFY changed)
    Q_PROPERTY(QString minutesText READ minutesText NOTIFY changed)
    // The preset whose hours and minutes are chosen while limited, else -1.
    Q_PROPERTY(int selectedPreset READ selectedPreset NOTIFY changed)
    // {label, hours, minutes} in the order shown.
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
public:
    enum Field { Hours, Minutes };
    Q_ENUM(Field)

    struct Preset {
        const char *label;
        int hours;
        int minutes;
    };
    static const QList<Preset> &presetList();
    // The tap on "No limit" while it is chosen picks this preset (2 h).
    static constexpr int kNoLimitToggleBackPreset = 2;
    // The first hour count that means "no limit" when typed.
    static constexpr int kUnlimitedFromHours = 24;

    using ChangeCallback = std::function<void(const FocusDuration &)>;

    explicit DurationPickerController(QObject *parent = nullptr);

    // The picker's set-up from its parameters; only the first call counts
    // (later changes of the parameters do not reset it). Reports nothing.
    Q_INVOKABLE void setUp(int hours, int minutes, bool unlimited);
    bool isSetUp() const { return setUp_; }

    void setOnChanged(ChangeCallback callback) { onChanged_ = std::move(callback); }

    int hours() const { return hours_; }
    int minutes() const { return minutes_; }
    bool unlimited() const { return unlimited_; }
    QString hoursText() const { return hoursText_; }
    QString minutesText() const { return minutesText_; }
    QString text(Field field) const { return field == Hours ? hoursText_ : minutesText_; }
    int selectedPreset() const;
    QVariantList presets() const;
    // What the picker reports now: unlimited, or hours x 60 + minutes (not checked).
    FocusDuration value() const;

    // The user changed a field's text (typing, deleting, pasting).
    Q_INVOKABLE void edit(twk::sessions::DurationPickerController::Field field, const QString &text);
    // The field lost the keyboard focus.
    Q_INVOKABLE void commit(twk::sessions::DurationPickerController::Field field);
    // Enter in a field: commits it, then the focus moves from hours to
    // minutes, or leaves the minutes field.
    Q_INVOKABLE void submit(twk::sessions::DurationPickerController::Field field);
    Q_INVOKABLE void tapPreset(int index);
    Q_INVOKABLE void tapNoLimit();

    // Two digits at least: 0 is "00", 7 is "07".
    static QString twoDigits(int value);

signals:
    void changed();
    // Every change the user makes: the whole minutes (0 when unlimited) and the mark.
    void picked(qint64 minutes, bool unlimited);
    // After the frame: select the field's text whole (a focused field only).
    void selectAllRequested(twk::sessions::DurationPickerController::Field field);
    // The field is to give up the keyboard focus.
    void focusReleaseRequested(twk::sessions::DurationPickerController::Field field);
    // The field is to take the keyboard focus.
    void focusRequested(twk::sessions::DurationPickerController::Field field);

private:
    void normalise();
    void report();
    void later(std::function<void()> action);

    bool setUp_ = false;
    int hours_ = 0;
    int minutes_ = 0;
    bool unlimited_ = false;
    QString hoursText_ = QStringLiteral("00");
    QString minutesText_ = QStringLiteral("00");
    ChangeCallback onChanged_;
};

} // namespace twk::sessions
