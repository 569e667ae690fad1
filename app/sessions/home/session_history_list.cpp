#include "home/session_history_list.h"

#include "home/home_controller.h"
#include "home/session_format.h"
#include "root/provider_container.h"
#include "templates/session_history.h"
#include "templates/template_api.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHome)

namespace twk::sessions {

namespace {

QStringList keysOf(const QList<HistoryRow> &rows)
{
    QStringList keys;
    keys.reserve(rows.size());
    for (const HistoryRow &r : rows)
        keys.append(r.sessionTemplate.templateId);
    return keys;
}

QStringList keptIn(const QStringList &keys, const QSet<QString> &other)
{
    QStringList kept;
    for (const QString &k : keys) {
        if (other.contains(k))
            kept.append(k);
    }
    return kept;
}

} // namespace

SessionHistoryList::SessionHistoryList(QObject *parent)
    : QAbstractListModel(parent)
{ }

void SessionHistoryList::setHome(HomeController *home)
{
    if (home_ == home)
        return;
    disconnect(homeConnection_);
    home_ = home;
    if (home_) {
        homeConnection_ = connect(home_, &HomeController::historyChanged, this, [this]() {
            disconnect(historyConnection_);
            if (SessionHistoryNotifier *h = history())
                historyConnection_ =
                    connect(h, &SessionHistoryNotifier::stateChanged, this, &SessionHistoryList::rebuild);
            rebuild();
        });
    }
    disconnect(historyConnection_);
    if (SessionHistoryNotifier *h = history())
        historyConnection_ = connect(h, &SessionHistoryNotifier::stateChanged, this, &SessionHistoryList::rebuild);
    rebuild();
    emit homeChanged();
}

root::ProviderContainer *SessionHistoryList::container() const
{
    return home_ ? home_->container() : nullptr;
}

SessionHistoryNotifier *SessionHistoryList::history() const
{
    return home_ ? home_->history() : nullptr;
}

std::optional<SessionTemplate> SessionHistoryList::templateOf(const QString &templateId) const
{
    for (const HistoryRow &r : rows_) {
        if (r.sessionTemplate.templateId == templateId)
            return r.sessionTemplate;
    }
    return std::nullopt;
}

bool SessionHistoryList::loading() const
{
    return history() && history()->state().isLoading;
}

SessionHistoryList::Footer SessionHistoryList::footer() const
{
    const SessionHistoryNotifier *h = history();
    if (!h)
        return Footer::Nothing;
    const SessionHistoryState &s = h->state();
    if (s.isLoading)
        return Footer::Loading;
    if (!s.hasMore)
        return Footer::End;
    return s.error ? Footer::Error : Footer::Nothing;
}

QString SessionHistoryList::errorText() const
{
    const SessionHistoryNotifier *h = history();
    return h ? h->state().error.value_or(QString()) : QString();
}

int SessionHistoryList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SessionHistoryList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= views_.size())
        return {};
    const QByteArray name = roleNames().value(role);
    return views_[index.row()].value(QString::fromLatin1(name));
}

QHash<int, QByteArray> SessionHistoryList::roleNames() const
{
    return {
        {TemplateIdRole, "templateId"},
        {TitleRole, "title"},
        {DurationTextRole, "durationText"},
        {LastStartedTextRole, "lastStartedText"},
        {BusyRole, "busy"},
        {DeletingRole, "deleting"},
        {HasHighlightRole, "hasHighlight"},
        {HighlightFillRole, "highlightFill"},
        {HighlightBorderRole, "highlightBorder"},
    };
}

QVariantMap SessionHistoryList::rowView(const HistoryRow &row) const
{
    const SessionTemplate &t = row.sessionTemplate;
    const bool highlighted = updatedHighlight_ && updatedHighlight_->templateId == t.templateId && !row.deleting;
    return {
        {QStringLiteral("templateId"), t.templateId},
        {QStringLiteral("title"), t.originalUserIntent},
        {QStringLiteral("durationText"), formatSessionDuration(t.duration)},
        {QStringLiteral("lastStartedText"), formatLastStarted(t.lastStarted)},
        {QStringLiteral("busy"), row.deleting || busyTemplateIds_.contains(t.templateId)},
        {QStringLiteral("deleting"), row.deleting},
        {QStringLiteral("hasHighlight"), highlighted},
        {QStringLiteral("highlightFill"), highlighted ? updatedHighlight_->fill : QColor(Qt::transparent)},
        {QStringLiteral("highlightBorder"), highlighted ? updatedHighlight_->border : QColor(Qt::transparent)},
    };
}

void SessionHistoryList::rebuild()
{
    const SessionHistoryNotifier *h = history();
    const QList<HistoryRow> next =
        mergePendingDeletions(h ? h->state().items : QList<SessionTemplate> {}, pendingDeletions_);
    QList<QVariantMap> nextViews;
    nextViews.reserve(next.size());
    for (const HistoryRow &r : next)
        nextViews.append(rowView(r));

    const QStringList oldKeys = keysOf(rows_), newKeys = keysOf(next);
    const QSet<QString> oldSet(oldKeys.begin(), oldKeys.end()), newSet(newKeys.begin(), newKeys.end());
    // Cards keep their state (a running removal, the scroll position) only
    // through row moves the model can name; anything else starts afresh.
    const bool keyed = oldSet.size() == oldKeys.size() && newSet.size() == newKeys.size() &&
        keptIn(oldKeys, newSet) == keptIn(newKeys, oldSet);
    if (!keyed) {
        beginResetModel();
        rows_ = next;
        views_ = nextViews;
        endResetModel();
        emit rowsChanged();
        return;
    }
    for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
        if (newSet.contains(oldKeys[i]))
            continue;
        beginRemoveRows({}, int(i), int(i));
        rows_.removeAt(i);
        views_.removeAt(i);
        endRemoveRows();
    }
    for (qsizetype j = 0; j < next.size(); ++j) {
        if (oldSet.contains(newKeys[j]))
            continue;
        beginInsertRows({}, int(j), int(j));
        rows_.insert(j, next[j]);
        views_.insert(j, nextViews[j]);
        endInsertRows();
    }
    for (qsizetype j = 0; j < next.size(); ++j) {
        if (rows_[j] == next[j] && views_[j] == nextViews[j])
            continue;
        rows_[j] = next[j];
        views_[j] = nextViews[j];
        emit dataChanged(index(int(j)), index(int(j)));
    }
    emit rowsChanged();
}

void SessionHistoryList::scrolled(double offset, double maxExtent)
{
    // A list that fits its viewport cannot scroll, so it asks for nothing more.
    if (maxExtent <= 0 || offset < maxExtent - kLoadMoreExtent)
        return;
    SessionHistoryNotifier *h = history();
    if (!h)
        return;
    qCInfo(lcHome).noquote() << "[SessionHistory] Triggering fetchNextPage due to scroll position";
    h->fetchNextPage();
}

void SessionHistoryList::start(const QString &templateId)
{
    const std::optional<SessionTemplate> t = templateOf(templateId);
    if (t && home_)
        home_->startFromTemplate(*t);
}

void SessionHistoryList::menuSelected(const QString &templateId, const QString &value)
{
    if (busyTemplateIds_.contains(templateId) || pendingDeletions_.contains(templateId))
        return;
    const std::optional<SessionTemplate> t = templateOf(templateId);
    if (!t)
        return;
    if (value == QLatin1String("delete"))
        emit deleteRequested(templateId, t->originalUserIntent);
    else if (value == QLatin1String("edit_duration"))
        emit editDurationRequested(templateId);
}

void SessionHistoryList::highlightDone(const QString &templateId)
{
    if (!updatedHighlight_ || updatedHighlight_->templateId != templateId)
        return;
    updatedHighlight_.reset();
    rebuild();
}

void SessionHistoryList::removalDone(const QString &templateId)
{
    if (pendingDeletions_.remove(templateId))
        rebuild();
}

void SessionHistoryList::setUpdatedHighlight(UpdatedHighlight highlight)
{
    updatedHighlight_ = std::move(highlight);
    rebuild();
}

void SessionHistoryList::showSnackBar(const QString &text)
{
    if (home_)
        home_->showSnackBar(text, HomeController::kSnackBarTime);
}

void SessionHistoryList::deleteTemplate(const QString &templateId)
{
    root::ProviderContainer *c = container();
    const std::optional<SessionTemplate> deleted = templateOf(templateId);
    if (!c || !deleted || busyTemplateIds_.contains(templateId) || pendingDeletions_.contains(templateId))
        return;
    busyTemplateIds_.insert(templateId);
    rebuild();
    // The list is the receiver: once it is gone, an answer changes nothing.
    c->read<TemplateApi>()->deleteTemplate(templateId).then(this, [this, templateId, deleted](Result<Done> r) {
        busyTemplateIds_.remove(templateId);
        if (!r.ok()) {
            rebuild();
            showSnackBar(tr("Delete failed: ") + r.error().textForm());
            return;
        }
        SessionHistoryNotifier *h = history();
        const QList<HistoryRow> now =
            mergePendingDeletions(h ? h->state().items : QList<SessionTemplate> {}, pendingDeletions_);
        qsizetype at = now.size();
        SessionTemplate kept = *deleted;
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (now[i].sessionTemplate.templateId == templateId) {
                at = i;
                kept = now[i].sessionTemplate;
                break;
            }
        }
        pendingDeletions_.insert(templateId, PendingDeletion {kept, at});
        rebuild();
        if (h)
            h->removeTemplate(templateId);
    });
}

} // namespace twk::sessions
