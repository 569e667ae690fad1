#include "templates/json_reading.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace twk::sessions::json {

QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        return d == std::trunc(d) && std::abs(d) < 9.0e15 ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

QString typeNameOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("Null");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        return d == std::trunc(d) ? QStringLiteral("int") : QStringLiteral("double");
    }
    case QJsonValue::String:
        return QStringLiteral("String");
    case QJsonValue::Array:
        return QStringLiteral("List");
    case QJsonValue::Object:
        return QStringLiteral("Map");
    }
    return {};
}

Error typeError(const QJsonValue &value, const char *expected, const char *key)
{
    QString text =
        QStringLiteral("type '%1' is not a subtype of type '%2'").arg(typeNameOf(value), QLatin1String(expected));
    if (key)
        text += QStringLiteral(" of '%1'").arg(QLatin1String(key));
    return Error::system(text);
}

Result<QJsonValue> decode(const QByteArray &body)
{
    // Wrapped in an array so that a bare value (a text, a number) decodes too.
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "\n]", &error);
    if (error.error != QJsonParseError::NoError || body.trimmed().isEmpty()) {
        const QString why = body.trimmed().isEmpty() ? QStringLiteral("Unexpected end of input") : error.errorString();
        const int at = body.trimmed().isEmpty() ? 0 : std::max(0, error.offset - 1);
        return Error::system(QStringLiteral("FormatException: %1 (at offset %2)").arg(why).arg(at));
    }
    const QJsonArray wrapped = doc.array();
    if (wrapped.size() != 1)
        return Error::system(QStringLiteral("FormatException: Unexpected character (at offset %1)")
                                 .arg(body.indexOf(',') >= 0 ? body.indexOf(',') : 0));
    return wrapped.at(0);
}

QByteArray quoted(const QString &text)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray array(const QStringList &texts)
{
    return QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact);
}

} // namespace twk::sessions::json
