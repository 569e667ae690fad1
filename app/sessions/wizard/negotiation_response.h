#pragma once

#include "async/result.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace twk::sessions {

// The backend's reply to createFromTemplate: what it did and the template's id.
struct NegotiationResponse {
    static inline const QString kDuplicate = QStringLiteral("DUPLICATE");

    // Never empty.
    QString action;
    // Trimmed, never empty; may be absent only for a duplicate.
    std::optional<QString> templateId;

    // "action" and "id" are read by their text forms, trimmed. No action is a
    // format error; no id is one too unless the action is "DUPLICATE".
    static Result<NegotiationResponse> fromJson(const QJsonObject &object);

    // The described template exists already (case-sensitive).
    bool isDuplicate() const { return action == kDuplicate; }
    // The trimmed id, or a state error when there is none.
    Result<QString> requireTemplateId() const;

    bool operator==(const NegotiationResponse &) const = default;
};

} // namespace twk::sessions
