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

// What the user reads of a reply that could not be read, where the screen
// has no sentence of its own.
extern const QString kUnreadableReply;

// A reply that could not be read; `detail` goes to the log only.
Error unreadable(QString detail);
// A value of the wrong type at `key` (none: the value itself), `expected`
// being what should have been there ("a text", "a list").
Error wrongType(const QJsonValue &value, const char *expected, const char *key);

// `r`, when it is an unreadable reply, told in the words of the screen that shows it.
template<class T> Result<T> toldAs(Result<T> r, const QString &sentence)
{
    if (!r.ok() && r.error().kind == Error::Kind::Unreadable)
        return Error::unreadable(sentence, r.error().detail);
    return r;
}

// Decodes a reply body to one JSON value; a malformed body is an unreadable reply.
Result<QJsonValue> decode(const QByteArray &body);

// Compact JSON text of a text value or a list of texts, for bodies written in order.
QByteArray quoted(const QString &text);
QByteArray array(const QStringList &texts);

} // namespace twk::sessions::json
