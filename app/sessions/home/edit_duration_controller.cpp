#include "home/edit_duration_controller.h"

#include "home/home_controller.h"
#include "home/session_history_list.h"
#include "root/provider_container.h"
#include "templates/session_history.h"
#include "templates/template_api.h"

namespace twk::sessions {

EditDurationController::EditDurationController(QObject *parent)
    : QObject(parent)
{ }

int EditDurationController::initialHours() const
{
    return initial_.isUnlimited() ? 0 : int(*initial_.minutes() / 60);
}

int EditDurationController::initialMinutes() const
{
    return initial_.isUnlimited() ? 0 : int(*initial_.minutes() % 60);
}

bool EditDurationController::valid() const
{
    return selection_.isUnlimited() || *selection_.minutes() >= 1;
}

bool EditDurationController::open(SessionHistoryList *list, const QString &templateId)
{
    const std::optional<SessionTemplate> t = list ? list->templateOf(templateId) : std::nullopt;
    if (!t)
        return false;
    list_ = list;
    templateId_ = templateId;
    title_ = t->originalUserIntent;
    initial_ = t->duration;
    selection_ = t->duration;
    saving_ = false;
    emit changed();
    return true;
}

void EditDurationController::select(qint64 minutes, bool unlimited)
{
    select(unlimited ? FocusDuration::unlimited() : FocusDuration::ofMinutes(minutes));
}

void EditDurationController::select(const FocusDuration &duration)
{
    if (selection_ == duration)
        return;
    selection_ = duration;
    emit changed();
}

void EditDurationController::save()
{
    root::ProviderContainer *container = list_ ? list_->container() : nullptr;
    if (saving_ || !valid() || !container)
        return;
    saving_ = true;
    emit changed();
    QPointer<EditDurationController> self(this);
    QPointer<SessionHistoryList> list = list_;
    const QString id = templateId_;
    const FocusDuration chosen = selection_;
    const UpdatedHighlight highlight {id, highlightFill_, highlightBorder_};
    // The container is the receiver, so a closed dialog still gets the new
    // length onto the card.
    container->read<TemplateApi>()
        ->updateTemplateDuration(id, chosen)
        .then(container, [self, list, container, id, chosen, highlight](Result<Done> r) {
            if (!r.ok()) {
                if (self) {
                    self->saving_ = false;
                    emit self->changed();
                }
                if (list)
                    list->showSnackBar(tr("Edit Duration failed: ") + r.error().textForm());
                return;
            }
            if (SessionHistoryNotifier *history = container->peek<SessionHistoryNotifier>())
                history->applyTemplateDuration(id, chosen);
            if (!self)
                return;
            emit self->saved();
            if (list) {
                list->setUpdatedHighlight(highlight);
                if (list->home())
                    list->home()->showSuccessToast(tr("Duration updated successfully!"));
            }
        });
}

} // namespace twk::sessions
