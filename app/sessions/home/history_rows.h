#pragma once

#include "templates/session_template.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

namespace twk::sessions {

// A template whose deletion succeeded, kept on screen at the row it had then
// until its card has played its removal.
struct PendingDeletion {
    SessionTemplate sessionTemplate;
    qsizetype index = 0;
    bool operator==(const PendingDeletion &) const = default;
};

// The colours a card flashes once after its duration was changed.
struct UpdatedHighlight {
    QString templateId;
    QColor fill;
    QColor border;
    bool operator==(const UpdatedHighlight &) const = default;
};

// One row of the history list, made afresh at every build.
struct HistoryRow {
    SessionTemplate sessionTemplate;
    bool deleting = false;
    bool operator==(const HistoryRow &) const = default;
};

// The items without the pending deletions, then each pending deletion put
// back at its index (clamped to the rows so far), lowest index first, so a
// deleted template keeps its place even after the history has dropped it.
QList<HistoryRow> mergePendingDeletions(
    const QList<SessionTemplate> &items, const QHash<QString, PendingDeletion> &pendingDeletions);

} // namespace twk::sessions
