#pragma once

#include "async/result.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace twk::auth {

// A decoded JSON value whose objects keep their keys in document order (the
// message search walks "every value of the map in its own order").
struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    QString string;
    std::vector<JsonValue> items;
    std::vector<std::pair<QString, JsonValue>> members;
};

// None when the text is not exactly one JSON value.
std::optional<JsonValue> parseJson(const QString &text);
// The first readable message of a decoded JSON value: a text; the parts of a
// list joined by line breaks; in a map "message", "error", "detail", "title",
// then "errors", then every value in document order.
std::optional<QString> extractApiErrorMessage(const JsonValue &value);

// A backend body's message: its JSON message, or the plain text unless it is an
// HTML page; none for an empty body.
std::optional<QString> errorMessageFromBody(const QString &body);

// The text a screen shows for a failure: a registration failure's message as
// it is; any other failure's text form without a leading "Exception:".
QString stripExceptionPrefix(const Error &error);

} // namespace twk::auth
