#pragma once

#include "root/screen_controller.h"

#include <QColor>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace twk::sessions {

// One of the five fixed answers, from "Poor" (1) to "Excellent" (5).
struct RatingOption {
    int value = 0;
    QString label;
    QColor color;
    QString icon; // a name of theme/icon_glyphs.h

    // The five options in order; none for a value outside 1..5.
    static const QList<RatingOption> &all();
    static std::optional<RatingOption> of(int value);
    QVariantMap toMap() const;
};

// The state of one rating dialog (`SessionEndedDialog`): the chosen and the
// hovered option, the submission and the thank-you view. Submitting sends the
// rating with the trimmed feedback (none when blank) through the session
// service, and shows the thank-you view whether the call succeeded or not: a
// failure is logged, never shown. One submission at a time.
class SessionRatingController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sessionId READ sessionId WRITE setSessionId NOTIFY changed)
    Q_PROPERTY(int selectedRating READ selectedRating NOTIFY changed)
    Q_PROPERTY(int hoveredRating READ hoveredRating NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(bool showResult READ showResult NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(QVariantMap selectedOption READ selectedOption NOTIFY changed)
    Q_PROPERTY(QString resultLine READ resultLine NOTIFY changed)
    Q_PROPERTY(QVariantList options READ options CONSTANT)
    Q_PROPERTY(int maxFeedbackLength READ maxFeedbackLength CONSTANT)
public:
    static constexpr int kMaxFeedbackLength = 300;

    struct State {
        int selected = 0; // 0: none chosen
        int hovered = 0; // 0: none under the pointer
        bool submitting = false;
        bool showResult = false;
        bool operator==(const State &) const = default;
    };

    explicit SessionRatingController(QObject *parent = nullptr);

    const State &state() const { return state_; }
    QString sessionId() const { return sessionId_; }
    void setSessionId(const QString &id);
    int selectedRating() const { return state_.selected; }
    int hoveredRating() const { return state_.hovered; }
    bool submitting() const { return state_.submitting; }
    bool showResult() const { return state_.showResult; }
    bool canSend() const { return !state_.submitting && state_.selected != 0; }
    QVariantMap selectedOption() const;
    QString resultLine() const { return resultLine(state_.selected); }
    QVariantList options() const;
    int maxFeedbackLength() const { return kMaxFeedbackLength; }

    // The thank-you line for a rating.
    static QString resultLine(int rating);
    // The feedback as the input keeps it: at most 300 characters (grapheme clusters).
    Q_INVOKABLE static QString clampFeedback(const QString &text);
    Q_INVOKABLE static int feedbackLength(const QString &text);

    // Ignored while submitting or for a value outside 1..5.
    Q_INVOKABLE void select(int rating);
    // The pointer entered (`inside`) or left the tile of `rating`.
    Q_INVOKABLE void hover(int rating, bool inside);
    // "Send": ignored unless canSend.
    Q_INVOKABLE void submit(const QString &feedback);

signals:
    void changed();

private:
    void setState(State next);

    QString sessionId_;
    State state_;
};

} // namespace twk::sessions
