/*
 * Decodes reply bodies and builds the errors for those that cannot be read, keeping the sentence
 * for the user apart from the detail for the log. decode() yields one JSON value; a reader that
 * finds the wrong type in it calls wrongType(), which describes the value through kindOf() and
 * textOf() and ends in unreadable(). quoted() and array() go the other way, from text to JSON
 * bytes.
 */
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
        // Below 9.0e15, just under 2^53, a double holds whole numbers exactly, so 60.0 prints as
        // 60. Fractions and larger values get QString's default form with six significant digits.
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

const QString kUnreadableReply = QStringLiteral("The server's answer could not be read. Try again in a moment.");

namespace {

// The JSON type in the words of a log line.
QString kindOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        return QStringLiteral("nothing");
    case QJsonValue::Bool:
        return QStringLiteral("true or false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        return d == std::trunc(d) ? QStringLiteral("a whole number") : QStringLiteral("a fraction");
    }
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    }
    return {};
}

// A reply may be large; the log needs only its start.
constexpr qsizetype kMaxLoggedValue = 80;

} // namespace

Error unreadable(QString detail)
{
    return Error::unreadable(kUnreadableReply, std::move(detail));
}

Error wrongType(const QJsonValue &value, const char *expected, const char *key)
{
    QString detail = key ? QStringLiteral("\"%1\": ").arg(QLatin1String(key)) : QString();
    // A "templateId" of 5 gives: "templateId": expected a text, got a whole number 5.
    detail += QStringLiteral("expected %1, got %2").arg(QLatin1String(expected), kindOf(value));
    // For null and a missing value kindOf() has already said everything, so no value text follows.
    if (value.type() != QJsonValue::Null && value.type() != QJsonValue::Undefined) {
        const QString text = textOf(value);
        detail += QStringLiteral(" ") +
            (text.size() > kMaxLoggedValue ? text.left(kMaxLoggedValue) + QStringLiteral("...") : text);
    }
    return unreadable(std::move(detail));
}

Result<QJsonValue> decode(const QByteArray &body)
{
    // Caught before wrapping, because "[" and "]" around nothing parse as a valid empty array and
    // would be reported below as more than one value.
    if (body.trimmed().isEmpty())
        return unreadable(QStringLiteral("empty body"));
    // Wrapped in an array so that a bare value (a text, a number) decodes too.
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "\n]", &error);
    // The added "[" shifts offsets by one, hence the subtraction; the lower bound of 0 covers an
    // error at the bracket itself.
    if (error.error != QJsonParseError::NoError)
        return unreadable(
            QStringLiteral("not JSON: %1 at offset %2").arg(error.errorString()).arg(std::max(0, error.offset - 1)));
    const QJsonArray wrapped = doc.array();
    // A body such as 1, 2 is valid inside the wrapper but is not one JSON value by itself.
    if (wrapped.size() != 1)
        return unreadable(QStringLiteral("not JSON: more than one value"));
    return wrapped.at(0);
}

QByteArray quoted(const QString &text)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    // Cuts the brackets off ["abc"], leaving "abc" with its quotes and escapes.
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray array(const QStringList &texts)
{
    return QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact);
}

} // namespace twk::sessions::json
