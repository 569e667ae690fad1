#pragma once

#include "root/screen_controller.h"
#include "start_gates.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <limits>
#include <optional>

namespace twk::sessions {

class UserSettingsNotifier;

// The settings dialog's state over the user settings (`UserSettingsNotifier`):
// the hold row's edit mode and text, the motivation switch's choice, and the
// browser-warnings summary. Nothing is stored before "Save Changes"; the
// dialog's state lives while it is open, so reopening starts from the stored
// values in view mode.
class AppSettingsController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString holdText READ holdText NOTIFY changed)
    Q_PROPERTY(QString holdError READ holdError NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool motivationShown READ motivationShown NOTIFY changed)
    Q_PROPERTY(QString browserSummary READ browserSummary NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QUrl browserWarningsPanel READ browserWarningsPanel CONSTANT)
public:
    enum class Phase { Loading, Failed, Ready };
    Q_ENUM(Phase)

    struct State {
        bool editing = false;
        QString holdText;
        // None until the form first shows the stored value.
        std::optional<bool> motivation;
        // Bumped each time the browser-warnings panel closes.
        int summaryRefresh = 0;
        // While counting the row says so; afterwards `summary` holds the
        // counts, or nothing when counting failed.
        bool summaryCounting = true;
        std::optional<setup::BrowserWarningsSummary> summary;
        bool saving = false;
        bool operator==(const State &) const = default;
    };

    // The largest hold duration kept: any more seconds would not fit the
    // microsecond durations the active-session screen counts in.
    static constexpr qint64 kMaxHoldSeconds = std::numeric_limits<qint64>::max() / 1'000'000;

    explicit AppSettingsController(QObject *parent = nullptr);

    const State &state() const { return state_; }
    Phase phase() const;
    QString failureText() const;
    bool editing() const { return state_.editing; }
    QString holdText() const { return state_.holdText; }
    // What is wrong with the hold text, for under the field; empty when valid.
    QString holdError() const { return holdTextError(state_.holdText); }
    bool canSave() const { return !state_.saving && holdError().isEmpty(); }
    bool motivationShown() const;
    QString browserSummary() const;
    bool saving() const { return state_.saving; }
    QUrl browserWarningsPanel() const { return setup::browserWarningsPanelUrl(); }

    // The hold text as whole seconds: trimmed, decimal, from 1 to kMaxHoldSeconds.
    static std::optional<qint64> parseHoldSeconds(const QString &text);
    // Why `parseHoldSeconds` refuses the text; empty when it takes it.
    static QString holdTextError(const QString &text);
    // The browser-warnings row's subtitle; none when the summary failed.
    static QString summaryText(const std::optional<setup::BrowserWarningsSummary> &summary);

    Q_INVOKABLE void startEditing();
    // Leaves edit mode without storing anything; an empty text takes the
    // stored number again. A text that is not a valid hold keeps edit mode,
    // its message under the field.
    Q_INVOKABLE void finishEditing();
    // What the user typed in the hold field.
    Q_INVOKABLE void setHoldText(const QString &text);
    Q_INVOKABLE void setMotivation(bool show);
    // The panel closed while the dialog is shown: the summary is counted again.
    Q_INVOKABLE void browserWarningsPanelClosed();
    // Stores the hold duration, then the switch, then asks the dialog to
    // close. Ignored while saving or while the hold text is not valid.
    Q_INVOKABLE void save();

signals:
    void changed();
    void closeRequested();

protected:
    void onServicesChanged(const root::ScreenServices &previous) override;

private:
    // `rebuilt`: the form is drawn again, which fills an empty hold text
    // with the stored number; typing alone does not.
    void setState(State next, bool rebuilt = true);
    void countBrowserWarnings();

    QPointer<UserSettingsNotifier> notifier_;
    QMetaObject::Connection notifierConnection_;
    State state_;
    int counting_ = 0;
};

} // namespace twk::sessions
