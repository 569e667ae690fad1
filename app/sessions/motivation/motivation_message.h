#pragma once

#include "database/app_database.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace twk::sessions {

// One cached motivation message (a row of `motivation_messages`).
struct MotivationMessage {
    // Absent until the table has assigned one.
    std::optional<qint64> id;
    // The template, or the focus session of a resumed session, it was fetched for.
    QString templateId;
    QString content;

    static MotivationMessage fromRow(const db::Row &row);
    // "id" only when the message has one.
    db::Row toRow() const;

    bool operator==(const MotivationMessage &) const = default;
};

} // namespace twk::sessions
