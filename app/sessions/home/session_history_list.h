#pragma once

#include "home/history_rows.h"
#include "home/home_controller.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

class SessionHistoryNotifier;

// The history list of the home page: its rows (the history's templates with
// the deleted ones kept in place until their cards have played their
// removal), the paging as the user scrolls, and the delete flow. Its state
// lives as long as the history view shows it; a flow that outlives it
// changes nothing here and tells the user nothing.
class SessionHistoryList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(twk::sessions::HomeController *home READ home WRITE setHome NOTIFY homeChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY rowsChanged)
    Q_PROPERTY(Footer footer READ footer NOTIFY rowsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY rowsChanged)
public:
    enum class Footer { Loading, Nothing, Error, End };
    Q_ENUM(Footer)
    enum Role {
        TemplateIdRole = Qt::UserRole + 1,
        TitleRole,
        DurationTextRole,
        LastStartedTextRole,
        BusyRole,
        DeletingRole,
        HasHighlightRole,
        HighlightFillRole,
        HighlightBorderRole,
    };

    // Paging starts once the list is scrolled to within this much of its end.
    static constexpr double kLoadMoreExtent = 200;

    explicit SessionHistoryList(QObject *parent = nullptr);

    HomeController *home() const { return home_; }
    void setHome(HomeController *home);
    root::ProviderContainer *container() const;

    const QList<HistoryRow> &rows() const { return rows_; }
    const QHash<QString, PendingDeletion> &pendingDeletions() const { return pendingDeletions_; }
    const QSet<QString> &busyTemplateIds() const { return busyTemplateIds_; }
    const std::optional<UpdatedHighlight> &updatedHighlight() const { return updatedHighlight_; }
    std::optional<SessionTemplate> templateOf(const QString &templateId) const;

    int count() const { return int(rows_.size()); }
    bool loading() const;
    Footer footer() const;
    QString errorText() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every change of the scroll position: near the end, the next page.
    Q_INVOKABLE void scrolled(double offset, double maxExtent);
    Q_INVOKABLE void start(const QString &templateId);
    // "edit_duration" or "delete" from a card's menu; ignored while that
    // template's delete is in flight or its card is being removed.
    Q_INVOKABLE void menuSelected(const QString &templateId, const QString &value);
    Q_INVOKABLE void highlightDone(const QString &templateId);
    Q_INVOKABLE void removalDone(const QString &templateId);
    // "Delete" confirmed: the card turns busy until the backend answers; on
    // success it stays in place, flagged, and plays its removal.
    Q_INVOKABLE void deleteTemplate(const QString &templateId);

    // After a successful duration change: the card flashes these colours once.
    void setUpdatedHighlight(UpdatedHighlight highlight);
    void showSnackBar(const QString &text);

signals:
    void homeChanged();
    void rowsChanged();
    void editDurationRequested(const QString &templateId);
    void deleteRequested(const QString &templateId, const QString &title);

private:
    SessionHistoryNotifier *history() const;
    // The rows of the current history items and list state; the model
    // follows with the smallest change it can make.
    void rebuild();
    QVariantMap rowView(const HistoryRow &row) const;

    QPointer<HomeController> home_;
    QMetaObject::Connection historyConnection_;
    QMetaObject::Connection homeConnection_;
    QList<HistoryRow> rows_;
    QList<QVariantMap> views_;
    QHash<QString, PendingDeletion> pendingDeletions_;
    QSet<QString> busyTemplateIds_;
    std::optional<UpdatedHighlight> updatedHighlight_;
};

} // namespace twk::sessions
