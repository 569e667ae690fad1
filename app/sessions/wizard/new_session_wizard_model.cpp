#include "wizard/new_session_wizard_model.h"

#include "templates/template_api.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcWizard, "twk.sessions.wizard")

namespace twk::sessions {

namespace {

template<class E> void toggle(QList<E> &set, E member)
{
    if (!set.removeOne(member))
        set.append(member);
}

template<class E> QVariantList indicesOf(const QList<E> &set)
{
    QVariantList list;
    for (E e : set)
        list.append(int(e));
    return list;
}

template<class E> std::optional<E> memberAt(int index)
{
    const QList<E> all = allOf<E>();
    if (index < 0 || index >= all.size())
        return std::nullopt;
    return all.at(index);
}

template<class E> QStringList wireValuesOf(const QList<E> &set)
{
    QStringList list;
    for (E e : set)
        list.append(wireValue(e));
    return list;
}

const QString kFailurePrefix = QStringLiteral("Failed to create focus session: ");

} // namespace

NewSessionWizardModel::NewSessionWizardModel(QObject *parent)
    : QObject(parent)
{ }

void NewSessionWizardModel::setContainer(root::ProviderContainer *container)
{
    if (container_ == container)
        return;
    container_ = container;
    emit containerChanged();
}

void NewSessionWizardModel::setShown(bool shown)
{
    if (shown_ == shown)
        return;
    shown_ = shown;
    emit changed();
}

void NewSessionWizardModel::setOverridesExpanded(bool expanded)
{
    if (overridesExpanded_ == expanded)
        return;
    overridesExpanded_ = expanded;
    emit changed();
}

void NewSessionWizardModel::setAllowInput(const QString &text)
{
    if (allowInput_ == text)
        return;
    allowInput_ = text;
    emit changed();
}

void NewSessionWizardModel::setBlockInput(const QString &text)
{
    if (blockInput_ == text)
        return;
    blockInput_ = text;
    emit changed();
}

bool NewSessionWizardModel::isActivityStepComplete() const
{
    if (activities_.isEmpty())
        return false;
    return !activities_.contains(Activity::relaxing) || !boundaries_.isEmpty();
}

bool NewSessionWizardModel::canProceed(int step) const
{
    switch (step) {
    case 0:
        return isActivityStepComplete();
    case 1:
        return unlimited_ || hours_ >= 1 || minutes_ > 0;
    default:
        return true;
    }
}

void NewSessionWizardModel::selectActivity(Activity a)
{
    const bool wasChosen = activities_.contains(a);
    activities_.clear();
    studyField_.reset();
    comfortExceptions_.clear();
    boundaries_.clear();
    if (!wasChosen)
        activities_.append(a);
    emit changed();
}

void NewSessionWizardModel::toggleStudyField(StudyField f)
{
    if (studyField_ == f)
        studyField_.reset();
    else
        studyField_ = f;
    emit changed();
}

void NewSessionWizardModel::toggleComfortException(ComfortException c)
{
    toggle(comfortExceptions_, c);
    emit changed();
}

void NewSessionWizardModel::toggleBoundary(Boundary b)
{
    toggle(boundaries_, b);
    emit changed();
}

void NewSessionWizardModel::setDuration(const FocusDuration &duration)
{
    unlimited_ = duration.isUnlimited();
    const std::int64_t total = duration.minutes().value_or(0);
    hours_ = int(total / 60);
    minutes_ = int(total % 60);
    emit changed();
}

Result<FocusDuration> NewSessionWizardModel::duration() const
{
    return FocusDuration::fromHoursMinutes(hours_, minutes_, unlimited_);
}

void NewSessionWizardModel::goToStep(int step)
{
    setStep(step);
    emit pagerMoveRequested(step_, kPagerMoveMs);
}

void NewSessionWizardModel::setStep(int step)
{
    const int next = std::clamp(step, 0, kStepCount - 1);
    if (next == step_)
        return;
    step_ = next;
    emit changed();
}

QString NewSessionWizardModel::normalizeHost(const QString &text)
{
    QString host = text.trimmed().toLower();
    for (const QLatin1String prefix : {QLatin1String("https://"), QLatin1String("http://"), QLatin1String("www.")}) {
        const qsizetype at = host.indexOf(prefix);
        if (at >= 0)
            host.remove(at, prefix.size());
    }
    return host;
}

bool NewSessionWizardModel::addOverrideHost(OverrideList list, const QString &text)
{
    const QString host = normalizeHost(text);
    QStringList &hosts = list == AllowList ? hardAllowUrls_ : hardBlockUrls_;
    const bool accepted = !host.isEmpty() && host.contains(QLatin1Char('.')) && !hosts.contains(host);
    if (accepted) {
        hosts.append(host);
        (list == AllowList ? allowInput_ : blockInput_).clear();
        emit changed();
    }
    emit inputFocusRequested(list);
    return accepted;
}

bool NewSessionWizardModel::addOverrideHostFromInput(OverrideList list)
{
    return addOverrideHost(list, input(list));
}

void NewSessionWizardModel::removeOverrideHost(OverrideList list, int position)
{
    QStringList &hosts = list == AllowList ? hardAllowUrls_ : hardBlockUrls_;
    if (position < 0 || position >= hosts.size())
        return;
    hosts.removeAt(position);
    emit changed();
}

QString NewSessionWizardModel::buildSessionTitle() const
{
    if (activities_.isEmpty())
        return QStringLiteral("Focus session");
    const QString activity = label(activities_.first());
    if (studyField_)
        return activity + QStringLiteral(": ") + label(*studyField_);
    if (boundaries_.isEmpty())
        return activity;
    QStringList blocked;
    for (Boundary b : boundaries_)
        blocked.append(label(b).toLower());
    return activity + QStringLiteral(": blocking ") + blocked.join(QStringLiteral(", "));
}

bool NewSessionWizardModel::beginLeaving()
{
    if (leaving_)
        return false;
    leaving_ = true;
    emit changed();
    return true;
}

void NewSessionWizardModel::setCreating(bool on)
{
    if (creating_ == on)
        return;
    creating_ = on;
    emit changed();
}

void NewSessionWizardModel::showSnackBar(const QString &text)
{
    if (snackBar_)
        snackBar_(text, kSnackBarMs);
    else
        emit snackBarRequested(text, kSnackBarMs);
}

Task<Done> NewSessionWizardModel::showDuplicateDialog()
{
    if (duplicateDialog_)
        return duplicateDialog_();
    emit duplicateDialogRequested();
    return Task<Done>::ready(Done {});
}

Task<Done> NewSessionWizardModel::createTemplateAndStart()
{
    // The duration is not checked again: the forward button of step 1 required it.
    if (!isActivityStepComplete() || creating_)
        return Task<Done>::ready(Done {});
    setCreating(true);

    TemplateApi *api = container_ ? container_->read<TemplateApi>() : nullptr;
    Task<NegotiationResponse> created = api
        ? api->createFromTemplate(wireValuesOf(activities_), wireValuesOf(boundaries_),
              wireValuesOf(comfortExceptions_), hardAllowUrls_, hardBlockUrls_, hours_, minutes_, unlimited_,
              studyField_ ? std::optional<QString>(wireValue(*studyField_)) : std::nullopt)
        : Task<NegotiationResponse>::failed(Error::program(QStringLiteral("No provider container")));

    Promise<Done> finished;
    QPointer<NewSessionWizardModel> self(this);
    // Continued on the template client, which outlives the page, so that the
    // returned task completes even when the page went meanwhile.
    QObject *receiver = api ? static_cast<QObject *>(api) : this;
    created.then(receiver, [self, finished, receiver](Result<NegotiationResponse> r) {
        if (!self || !self->shown_)
            return finished.resolve(Done {});
        if (!r.ok()) {
            self->showSnackBar(kFailurePrefix + r.error().textForm());
            self->setCreating(false);
            return finished.resolve(Done {});
        }
        if (r.value().isDuplicate()) {
            self->setCreating(false);
            self->showDuplicateDialog().then(receiver, [self, finished](Result<Done>) {
                if (self && self->shown_)
                    self->setCreating(false);
                finished.resolve(Done {});
            });
            return;
        }
        self->finishCreate(r.value());
        finished.resolve(Done {});
    });
    return finished.task();
}

void NewSessionWizardModel::finishCreate(const NegotiationResponse &response)
{
    QPointer<NewSessionWizardModel> self(this);
    const Result<QString> id = response.requireTemplateId();
    const Result<FocusDuration> d = duration();
    if (!id.ok() || !d.ok()) {
        showSnackBar(kFailurePrefix + (id.ok() ? d.error() : id.error()).textForm());
    } else if (onStart_) {
        // The start flow's navigation may close the page from inside the call.
        const StartCallback onStart = onStart_;
        onStart(SessionStartRequest {id.value(), d.value(), buildSessionTitle()});
    } else {
        qCWarning(lcWizard) << "A template was created but the wizard has no onStart";
    }
    if (self && self->shown_)
        self->setCreating(false);
}

void NewSessionWizardModel::selectActivity(int index)
{
    if (const auto a = memberAt<Activity>(index))
        selectActivity(*a);
}

void NewSessionWizardModel::toggleStudyField(int index)
{
    if (const auto f = memberAt<StudyField>(index))
        toggleStudyField(*f);
}

void NewSessionWizardModel::toggleComfortException(int index)
{
    if (const auto c = memberAt<ComfortException>(index))
        toggleComfortException(*c);
}

void NewSessionWizardModel::toggleBoundary(int index)
{
    if (const auto b = memberAt<Boundary>(index))
        toggleBoundary(*b);
}

bool NewSessionWizardModel::isActivitySelected(int index) const
{
    const auto a = memberAt<Activity>(index);
    return a && activities_.contains(*a);
}

bool NewSessionWizardModel::isComfortExceptionSelected(int index) const
{
    const auto c = memberAt<ComfortException>(index);
    return c && comfortExceptions_.contains(*c);
}

bool NewSessionWizardModel::isBoundarySelected(int index) const
{
    const auto b = memberAt<Boundary>(index);
    return b && boundaries_.contains(*b);
}

void NewSessionWizardModel::setDurationMinutes(qint64 minutes, bool unlimited)
{
    setDuration(unlimited ? FocusDuration::unlimited() : FocusDuration::ofMinutes(minutes));
}

QVariantList NewSessionWizardModel::activityIndices() const
{
    return indicesOf(activities_);
}

QVariantList NewSessionWizardModel::comfortExceptionIndices() const
{
    return indicesOf(comfortExceptions_);
}

QVariantList NewSessionWizardModel::boundaryIndices() const
{
    return indicesOf(boundaries_);
}

} // namespace twk::sessions
