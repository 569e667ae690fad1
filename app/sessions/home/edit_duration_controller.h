#pragma once

#include "home/session_history_list.h"
#include "templates/focus_duration.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace twk::sessions {

// The edit-duration dialog's state and its save: the template it edits, the
// selection the duration picker reports, and whether it is being saved. A
// saved length reaches the history even when the dialog was closed meanwhile;
// the highlight and the toast only while the dialog and the list are shown.
class EditDurationController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int initialHours READ initialHours NOTIFY changed)
    Q_PROPERTY(int initialMinutes READ initialMinutes NOTIFY changed)
    Q_PROPERTY(bool initialUnlimited READ initialUnlimited NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool showsWarning READ showsWarning NOTIFY changed)
    // The card's flash after a save; the dialog binds the theme's accent tints.
    Q_PROPERTY(QColor highlightFill MEMBER highlightFill_)
    Q_PROPERTY(QColor highlightBorder MEMBER highlightBorder_)
public:
    explicit EditDurationController(QObject *parent = nullptr);

    QString title() const { return title_; }
    int initialHours() const;
    int initialMinutes() const;
    bool initialUnlimited() const { return initial_.isUnlimited(); }
    bool saving() const { return saving_; }
    const FocusDuration &selection() const { return selection_; }
    // Unlimited, or at least one minute.
    bool valid() const;
    // A limited selection below one minute.
    bool showsWarning() const { return !valid(); }

    // The template of `list` this dialog edits; the selection starts as its duration.
    Q_INVOKABLE bool open(twk::sessions::SessionHistoryList *list, const QString &templateId);
    // Every change the duration picker reports.
    Q_INVOKABLE void select(qint64 minutes, bool unlimited);
    void select(const FocusDuration &duration);
    Q_INVOKABLE void save();

signals:
    void changed();
    // Saved: the dialog closes.
    void saved();

private:
    QPointer<SessionHistoryList> list_;
    QString templateId_;
    QString title_;
    FocusDuration initial_ = FocusDuration::unlimited();
    FocusDuration selection_ = FocusDuration::unlimited();
    bool saving_ = false;
    QColor highlightFill_;
    QColor highlightBorder_;
};

} // namespace twk::sessions
