#pragma once

#include "async/result.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace twk::sessions::json {

// The text form of a JSON value in an error or a reply field: a text as it
// is, a whole number without a fraction, null as "null", containers compact.
QString textOf(const QJsonValue &value);
// The JSON type's name as a reader would call it ("String", "int", "Null", ...).
QString typeNameOf(const QJsonValue &value);

// The platform's own failures of reading (no "Exception: " prefix): the
// decoder's, a value of the wrong type.
Error typeError(const QJsonValue &value, const char *expected, const char *key);

// Decodes a reply body to one JSON value; a malformed body is the decoder's error.
Result<QJsonValue> decode(const QByteArray &body);

// Compact JSON text of a text value or a list of texts, for bodies written in order.
QByteArray quoted(const QString &text);
QByteArray array(const QStringList &texts);

} // namespace twk::sessions::json
