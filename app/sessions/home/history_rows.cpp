#include "home/history_rows.h"

#include <algorithm>

namespace twk::sessions {

QList<HistoryRow> mergePendingDeletions(
    const QList<SessionTemplate> &items, const QHash<QString, PendingDeletion> &pendingDeletions)
{
    QList<HistoryRow> rows;
    rows.reserve(items.size() + pendingDeletions.size());
    for (const SessionTemplate &t : items) {
        if (!pendingDeletions.contains(t.templateId))
            rows.append(HistoryRow {t, false});
    }
    QList<PendingDeletion> pending = pendingDeletions.values();
    // Equal indexes keep an order that does not depend on the hash.
    std::sort(pending.begin(), pending.end(), [](const PendingDeletion &a, const PendingDeletion &b) {
        return a.index != b.index ? a.index < b.index : a.sessionTemplate.templateId < b.sessionTemplate.templateId;
    });
    for (const PendingDeletion &p : pending) {
        const qsizetype at = std::clamp<qsizetype>(p.index, 0, rows.size());
        rows.insert(at, HistoryRow {p.sessionTemplate, true});
    }
    return rows;
}

} // namespace twk::sessions
