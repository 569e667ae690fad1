#include "home/history_rows.h"

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

SessionTemplate t(const QString &id)
{
    return SessionTemplate {id, "Intent " + id, std::nullopt, FocusDuration::ofMinutes(25)};
}

QList<SessionTemplate> items(const QStringList &ids)
{
    QList<SessionTemplate> out;
    for (const QString &id : ids)
        out.append(t(id));
    return out;
}

// The rows as "id" or "id*" for a row being deleted.
QStringList shown(const QList<HistoryRow> &rows)
{
    QStringList out;
    for (const HistoryRow &r : rows)
        out.append(r.sessionTemplate.templateId + (r.deleting ? "*" : ""));
    return out;
}

TEST(MergePendingDeletions, DeletedRowsKeepTheirPlaceUntilTheyGo)
{
    struct Case {
        const char *name;
        QStringList items;
        QList<QPair<QString, qsizetype>> pending;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing pending", {"a", "b", "c"}, {}, {"a", "b", "c"}},
        {"still in the history", {"a", "b", "c", "d"}, {{"c", 2}}, {"a", "b", "c*", "d"}},
        {"gone from the history, a new page arrived", {"a", "b", "d", "e", "f"}, {{"c", 2}},
            {"a", "b", "c*", "d", "e", "f"}},
        {"two, put back lowest index first", {"a", "d"}, {{"c", 2}, {"b", 1}}, {"a", "b*", "c*", "d"}},
        {"an index past the rows is clamped", {"a"}, {{"z", 7}}, {"a", "z*"}},
        {"a negative index is clamped", {"a"}, {{"z", -3}}, {"z*", "a"}},
        {"the last one, the history empty", {}, {{"a", 0}}, {"a*"}},
    };
    for (const Case &c : cases) {
        QHash<QString, PendingDeletion> pending;
        for (const auto &[id, index] : c.pending)
            pending.insert(id, PendingDeletion {t(id), index});
        EXPECT_EQ(shown(mergePendingDeletions(items(c.items), pending)), c.expected) << c.name;
    }
}

} // namespace
} // namespace twk::sessions
