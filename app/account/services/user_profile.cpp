#include "services/user_profile.h"

#include <QJsonValue>

#include <cmath>

namespace twk::account {

namespace {

Error wrongType(const QString &key, const char *expected)
{
    return Error::program(QStringLiteral("User data: \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

// False when the key holds another type; `out` stays none for absent or null.
template<class T, class Read>
bool readOptional(
    const QJsonObject &object, const QString &key, bool (QJsonValue::*is)() const, Read read, std::optional<T> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!(value.*is)())
        return false;
    std::optional<T> read_ = read(value);
    if (!read_)
        return false;
    out = std::move(read_);
    return true;
}

std::optional<QDateTime> secondsOf(const QJsonValue &value)
{
    const double seconds = value.toDouble();
    if (seconds != std::floor(seconds) || std::abs(seconds) > 1e14)
        return std::nullopt; // whole seconds only
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds) * 1000, Qt::UTC);
}

} // namespace

Result<UserProfile> UserProfile::fromJson(const QJsonObject &object)
{
    UserProfile p;
    const auto text = [](const QJsonValue &v) { return std::optional<QString>(v.toString()); };
    const auto flag = [](const QJsonValue &v) { return std::optional<bool>(v.toBool()); };
    std::optional<QString> userName, email;
    std::optional<bool> verified;
    if (!readOptional(object, QStringLiteral("userName"), &QJsonValue::isString, text, userName))
        return wrongType(QStringLiteral("userName"), "a text");
    if (!readOptional(object, QStringLiteral("email"), &QJsonValue::isString, text, email))
        return wrongType(QStringLiteral("email"), "a text");
    if (!readOptional(object, QStringLiteral("verified"), &QJsonValue::isBool, flag, verified))
        return wrongType(QStringLiteral("verified"), "a truth value");
    if (!readOptional(object, QStringLiteral("pendingEmail"), &QJsonValue::isString, text, p.pendingEmail))
        return wrongType(QStringLiteral("pendingEmail"), "a text");
    if (!readOptional(
            object, QStringLiteral("pendingEmailExpiryUtc"), &QJsonValue::isDouble, secondsOf, p.pendingEmailExpiryUtc))
        return wrongType(QStringLiteral("pendingEmailExpiryUtc"), "a whole number");
    if (!readOptional(object, QStringLiteral("pendingPwChange"), &QJsonValue::isBool, flag, p.pendingPwChange))
        return wrongType(QStringLiteral("pendingPwChange"), "a truth value");
    if (!readOptional(
            object, QStringLiteral("pendingPwExpiryUtc"), &QJsonValue::isDouble, secondsOf, p.pendingPwExpiryUtc))
        return wrongType(QStringLiteral("pendingPwExpiryUtc"), "a whole number");
    p.userName = userName.value_or(QString());
    p.email = email.value_or(QString());
    p.verified = verified.value_or(false);
    return p;
}

} // namespace twk::account
