#include "rating/session_rating_controller.h"

#include "root/provider_container.h"
#include "root/root_provider_scope.h"
#include "service/session_service.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextBoundaryFinder>

Q_LOGGING_CATEGORY(lcRating, "twk.sessions.rating")

namespace twk::sessions {

namespace {

const char *const kContext = "twk::sessions::RatingOption";
// The end of the first `count` grapheme clusters of `text` (its length when shorter).
qsizetype endOfGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text.size();
        end = next;
    }
    return end;
}

} // namespace

const QList<RatingOption> &RatingOption::all()
{
    // A red-to-green scale; the labels are translated when shown.
    static const QList<RatingOption> options = {
        {1, QStringLiteral(QT_TRANSLATE_NOOP("twk::sessions::RatingOption", "Poor")), QColor(0xE5, 0x39, 0x35),
            QStringLiteral("ratingPoor")},
        {2, QStringLiteral(QT_TRANSLATE_NOOP("twk::sessions::RatingOption", "Fair")), QColor(0xFB, 0x8C, 0x00),
            QStringLiteral("ratingFair")},
        {3, QStringLiteral(QT_TRANSLATE_NOOP("twk::sessions::RatingOption", "Okay")), QColor(0xFD, 0xD8, 0x35),
            QStringLiteral("ratingOkay")},
        {4, QStringLiteral(QT_TRANSLATE_NOOP("twk::sessions::RatingOption", "Good")), QColor(0x7C, 0xB3, 0x42),
            QStringLiteral("ratingGood")},
        {5, QStringLiteral(QT_TRANSLATE_NOOP("twk::sessions::RatingOption", "Excellent")), QColor(0x43, 0xA0, 0x47),
            QStringLiteral("ratingExcellent")},
    };
    return options;
}

std::optional<RatingOption> RatingOption::of(int value)
{
    if (value < 1 || value > all().size())
        return std::nullopt;
    return all().at(value - 1);
}

QVariantMap RatingOption::toMap() const
{
    return {
        {QStringLiteral("value"), value},
        {QStringLiteral("label"), QCoreApplication::translate(kContext, label.toUtf8().constData())},
        {QStringLiteral("color"), color},
        {QStringLiteral("icon"), icon},
    };
}

SessionRatingController::SessionRatingController(QObject *parent)
    : root::ScreenController(parent)
{ }

void SessionRatingController::setSessionId(const QString &id)
{
    if (id == sessionId_)
        return;
    sessionId_ = id;
    emit changed();
}

QVariantMap SessionRatingController::selectedOption() const
{
    const std::optional<RatingOption> option = RatingOption::of(state_.selected);
    return option ? option->toMap() : QVariantMap();
}

QVariantList SessionRatingController::options() const
{
    QVariantList out;
    for (const RatingOption &option : RatingOption::all())
        out << option.toMap();
    return out;
}

QString SessionRatingController::resultLine(int rating)
{
    if (rating >= 4)
        return tr("We are happy you had a great experience!");
    if (rating == 3)
        return tr("Your feedback helps us improve our service.");
    if (rating >= 1)
        return tr("We are sorry you had a bad experience. Your feedback helps us improve our service.");
    return {};
}

QString SessionRatingController::clampFeedback(const QString &text)
{
    return text.left(endOfGraphemes(text, kMaxFeedbackLength));
}

int SessionRatingController::feedbackLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

void SessionRatingController::setState(State next)
{
    if (next == state_)
        return;
    state_ = next;
    emit changed();
}

void SessionRatingController::select(int rating)
{
    if (state_.submitting || !RatingOption::of(rating))
        return;
    State next = state_;
    next.selected = rating;
    setState(next);
}

void SessionRatingController::hover(int rating, bool inside)
{
    State next = state_;
    next.hovered = inside && RatingOption::of(rating) ? rating : 0;
    setState(next);
}

void SessionRatingController::submit(const QString &feedback)
{
    if (!canSend())
        return;
    const QString trimmed = clampFeedback(feedback).trimmed();
    const std::optional<QString> sent = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    State next = state_;
    next.submitting = true;
    setState(next);

    root::ProviderContainer *container = scopeContainer();
    const Task<Done> rated = container
        ? container->read<SessionRatingApi>()->submitRating(sessionId_, state_.selected, sent)
        : Task<Done>::failed(Error::program(QStringLiteral("User is not authenticated.")));
    // Nothing changes once the dialog (and this with it) has gone.
    rated.then(this, [this](Result<Done> r) {
        if (!r.ok())
            qCWarning(lcRating).noquote() << QStringLiteral("Error submitting rating: ") + r.error().logForm();
        State done = state_;
        done.submitting = false;
        done.showResult = true;
        setState(done);
    });
}

} // namespace twk::sessions
