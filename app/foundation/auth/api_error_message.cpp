#include "auth/api_error_message.h"

#include <QRegularExpression>
#include <QStringList>

namespace twk::auth {

namespace {

class JsonReader {
public:
    explicit JsonReader(const QString &text)
        : s_(text)
    { }

    std::optional<JsonValue> document()
    {
        auto v = value(0);
        skipSpace();
        if (!v || pos_ != s_.size())
            return std::nullopt;
        return v;
    }

private:
    static constexpr int kMaxDepth = 64;

    void skipSpace()
    {
        while (pos_ < s_.size() && (s_[pos_] == u' ' || s_[pos_] == u'\t' || s_[pos_] == u'\n' || s_[pos_] == u'\r'))
            ++pos_;
    }
    bool take(QChar c)
    {
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool literal(QLatin1String word)
    {
        if (QStringView(s_).mid(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    std::optional<JsonValue> value(int depth)
    {
        if (depth > kMaxDepth)
            return std::nullopt;
        skipSpace();
        if (pos_ >= s_.size())
            return std::nullopt;
        const QChar c = s_[pos_];
        JsonValue v;
        if (c == u'{') {
            ++pos_;
            v.type = JsonValue::Type::Object;
            if (take(u'}'))
                return v;
            do {
                skipSpace();
                auto key = string();
                if (!key || !take(u':'))
                    return std::nullopt;
                auto member = value(depth + 1);
                if (!member)
                    return std::nullopt;
                v.members.emplace_back(std::move(*key), std::move(*member));
            } while (take(u','));
            return take(u'}') ? std::optional<JsonValue>(std::move(v)) : std::nullopt;
        }
        if (c == u'[') {
            ++pos_;
            v.type = JsonValue::Type::Array;
            if (take(u']'))
                return v;
            do {
                auto item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                v.items.push_back(std::move(*item));
            } while (take(u','));
            return take(u']') ? std::optional<JsonValue>(std::move(v)) : std::nullopt;
        }
        if (c == u'"') {
            auto text = string();
            if (!text)
                return std::nullopt;
            v.type = JsonValue::Type::String;
            v.string = std::move(*text);
            return v;
        }
        if (literal(QLatin1String("true")) || literal(QLatin1String("false"))) {
            v.type = JsonValue::Type::Bool;
            return v;
        }
        if (literal(QLatin1String("null")))
            return v;
        return number();
    }

    std::optional<JsonValue> number()
    {
        static const QRegularExpression re(QStringLiteral("-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?"));
        const auto m =
            re.match(s_, pos_, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch() || m.capturedLength() == 0)
            return std::nullopt;
        pos_ += m.capturedLength();
        JsonValue v;
        v.type = JsonValue::Type::Number;
        return v;
    }

    std::optional<QString> string()
    {
        if (pos_ >= s_.size() || s_[pos_] != u'"')
            return std::nullopt;
        ++pos_;
        QString out;
        while (pos_ < s_.size()) {
            const QChar c = s_[pos_++];
            if (c == u'"')
                return out;
            if (c.unicode() < 0x20)
                return std::nullopt;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size())
                return std::nullopt;
            const QChar e = s_[pos_++];
            switch (e.unicode()) {
            case '"':
                out += u'"';
                break;
            case '\\':
                out += u'\\';
                break;
            case '/':
                out += u'/';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u': {
                bool ok = false;
                const ushort code = QStringView(s_).mid(pos_, 4).toUShort(&ok, 16);
                if (!ok || pos_ + 4 > s_.size())
                    return std::nullopt;
                pos_ += 4;
                out += QChar(code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    const QString &s_;
    qsizetype pos_ = 0;
};

} // namespace

std::optional<JsonValue> parseJson(const QString &text)
{
    return JsonReader(text).document();
}

std::optional<QString> extractApiErrorMessage(const JsonValue &value)
{
    switch (value.type) {
    case JsonValue::Type::String: {
        const QString t = value.string.trimmed();
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    }
    case JsonValue::Type::Array: {
        QStringList parts;
        for (const JsonValue &v : value.items) {
            if (auto m = extractApiErrorMessage(v))
                parts << *m;
        }
        return parts.isEmpty() ? std::nullopt : std::optional<QString>(parts.join(QLatin1Char('\n')));
    }
    case JsonValue::Type::Object: {
        for (const char *key : {"message", "error", "detail", "title", "errors"}) {
            for (const auto &[k, v] : value.members) {
                if (k != QLatin1String(key))
                    continue;
                if (auto m = extractApiErrorMessage(v))
                    return m;
                break; // the first occurrence of a key is the one read
            }
        }
        for (const auto &[k, v] : value.members) {
            if (auto m = extractApiErrorMessage(v))
                return m;
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> errorMessageFromBody(const QString &body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (auto json = parseJson(trimmed))
        return extractApiErrorMessage(*json);
    if (trimmed.startsWith(QLatin1Char('<')))
        return std::nullopt;
    return trimmed;
}

QString stripExceptionPrefix(const Error &error)
{
    if (error.kind == Error::Kind::Registration)
        return error.message;
    static const QRegularExpression prefix(QStringLiteral("^Exception:\\s*"));
    QString text = error.textForm();
    text.remove(prefix);
    return text.trimmed();
}

} // namespace twk::auth
