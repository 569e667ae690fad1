#include "extensions_channel_handler.h"

#include <QTimer>

#include <limits>

namespace twk::host {

QVariantMap argumentMap(const QVariant &arguments)
{
    // QVariantMap and QVariantHash have text keys by construction.
    if (arguments.typeId() == QMetaType::QVariantMap)
        return arguments.toMap();
    if (arguments.typeId() == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash hash = arguments.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    return {};
}

qint64 wholeNumberOr(const QVariantMap &args, const QString &key, qint64 fallback)
{
    const QVariant v = args.value(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return v.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (v.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return v.toLongLong();
        return fallback;
    default:
        return fallback;
    }
}

std::optional<QString> textArgument(const QVariantMap &args, const QString &key)
{
    const QVariant v = args.value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

QStringList textListOr(const QVariantMap &args, const QString &key, const QStringList &fallback)
{
    const QVariant v = args.value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return fallback;
    QStringList out;
    const QVariantList list = v.toList();
    for (const QVariant &item : list) {
        if (item.typeId() != QMetaType::QString)
            return fallback;
        out << item.toString();
    }
    return out;
}

ExtensionsChannelHandler::ExtensionsChannelHandler(std::shared_ptr<HostOperations> operations, QObject *taskContext)
    : ops_(std::move(operations))
    , taskContext_(taskContext)
{ }

void ExtensionsChannelHandler::startTask(void (HostOperations::*op)(ChannelReply), ChannelReply reply) const
{
    // A task of its own: the dispatcher returns before the operation starts.
    auto ops = ops_;
    QTimer::singleShot(0, taskContext_, [ops, op, reply]() { ((*ops).*op)(reply); });
}

void ExtensionsChannelHandler::operator()(const MethodCall &call, ChannelReply reply) const
{
    const QString &m = call.method;
    HostOperations &ops = *ops_;

    if (m == QLatin1String("installSystemExtension"))
        return ops.installSystemExtension(reply);
    if (m == QLatin1String("systemExtensionState"))
        return startTask(&HostOperations::systemExtensionState, reply);
    if (m == QLatin1String("awaitSystemExtensionEnabled"))
        return ops.awaitSystemExtensionEnabled(
            wholeNumberOr(argumentMap(call.arguments), QStringLiteral("timeoutSeconds"), kDefaultWaitTimeoutSeconds),
            reply);
    if (m == QLatin1String("cancelAwaitSystemExtensionEnabled"))
        return ops.cancelAwaitSystemExtensionEnabled(reply);
    if (m == QLatin1String("installDaemon"))
        return ops.installDaemon(reply);
    if (m == QLatin1String("forceDaemonReregister"))
        return ops.forceDaemonReregister(reply);
    if (m == QLatin1String("awaitDaemonApproval"))
        return ops.awaitDaemonApproval(
            wholeNumberOr(argumentMap(call.arguments), QStringLiteral("timeoutSeconds"), kDefaultWaitTimeoutSeconds),
            reply);
    if (m == QLatin1String("cancelAwaitDaemonApproval"))
        return ops.cancelAwaitDaemonApproval(reply);
    if (m == QLatin1String("installCertificate")) {
        const auto pem = textArgument(argumentMap(call.arguments), QStringLiteral("pem"));
        if (!pem)
            return reply.error(QStringLiteral("INVALID_ARGS"), QStringLiteral("Missing pem argument"));
        return ops.installCertificate(*pem, reply);
    }
    if (m == QLatin1String("certificatePasswordPrompts"))
        return ops.certificatePasswordPrompts(reply);
    if (m == QLatin1String("startProxy"))
        return startTask(&HostOperations::startProxy, reply);
    if (m == QLatin1String("stopProxy"))
        return startTask(&HostOperations::stopProxy, reply);
    if (m == QLatin1String("openSystemPreferences"))
        return ops.openSystemPreferences(call, reply);
    if (m == QLatin1String("listRunningBrowsers"))
        return ops.listRunningBrowsers(reply);
    if (m == QLatin1String("terminateBrowsers"))
        return ops.terminateBrowsers(textListOr(argumentMap(call.arguments), QStringLiteral("bundleIds"), {}), reply);
    if (m == QLatin1String("activateApplication"))
        return ops.activateApplication(
            textArgument(argumentMap(call.arguments), QStringLiteral("bundleId")).value_or(QString()), reply);
    if (m == QLatin1String("checkSetupStatus"))
        return startTask(&HostOperations::checkSetupStatus, reply);
    if (m == QLatin1String("detectFirefox"))
        return ops.detectFirefox(reply);
    if (m == QLatin1String("importCertificateIntoFirefox")) {
        const QVariantMap args = argumentMap(call.arguments);
        const auto pem = textArgument(args, QStringLiteral("pem"));
        if (!pem)
            return reply.error(QStringLiteral("INVALID_ARGS"), QStringLiteral("Missing pem argument"));
        return ops.importCertificateIntoFirefox(*pem, textListOr(args, QStringLiteral("ids"), {}), reply);
    }
    reply.notImplemented();
}

} // namespace twk::host
