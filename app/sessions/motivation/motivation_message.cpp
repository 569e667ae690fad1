#include "motivation/motivation_message.h"

namespace twk::sessions {

MotivationMessage MotivationMessage::fromRow(const db::Row &row)
{
    const QVariant id = row.value(QStringLiteral("id"));
    return {id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong()),
        row.value(QStringLiteral("template_id")).toString(), row.value(QStringLiteral("content")).toString()};
}

db::Row MotivationMessage::toRow() const
{
    db::Row row {{QStringLiteral("template_id"), templateId}, {QStringLiteral("content"), content}};
    if (id)
        row.insert(QStringLiteral("id"), *id);
    return row;
}

} // namespace twk::sessions
