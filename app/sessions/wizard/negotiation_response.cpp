#include "wizard/negotiation_response.h"

#include "templates/json_reading.h"

namespace twk::sessions {

namespace {

std::optional<QString> trimmedText(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return json::textOf(v).trimmed();
}

Error missingId(const QString &action)
{
    return Error::program(
        QStringLiteral("Focus negotiation response for action %1 did not include a template id.").arg(action));
}

} // namespace

Result<NegotiationResponse> NegotiationResponse::fromJson(const QJsonObject &o)
{
    const std::optional<QString> action = trimmedText(o, "action");
    if (!action || action->isEmpty())
        return Error::program(QStringLiteral("Focus negotiation response did not include an action."));
    std::optional<QString> id = trimmedText(o, "id");
    if (id && id->isEmpty())
        id.reset();
    if (!id && *action != kDuplicate)
        return missingId(*action);
    return NegotiationResponse {*action, id};
}

Result<QString> NegotiationResponse::requireTemplateId() const
{
    if (templateId && !templateId->trimmed().isEmpty())
        return templateId->trimmed();
    return missingId(action);
}

} // namespace twk::sessions
