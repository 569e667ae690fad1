#include "browsers/browser_channel_calls.h"

#include "channels/extensions_channel.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBrowsers, "twk.setup.browsers")

namespace twk::setup {

namespace {

// Calls `method` and reads its value with `read`, which gives none (and says
// why) for a reply of the wrong shape. Every failure is logged and gives `neutral`.
template<class T, class Read>
Task<T> callHost(channels::ChannelMessenger *messenger, const QString &method,
    const std::optional<QVariantMap> &arguments, QObject *context, T neutral, Read read)
{
    Promise<T> answer;
    auto onReply = [method, neutral, read, answer](const channels::ChannelResult &r) {
        if (r.isError()) {
            const QString message = r.error().message.isNull() ? QStringLiteral("null") : r.error().message;
            qCDebug(lcBrowsers).noquote() << method + QStringLiteral(" failed: ") + message;
            return answer.resolve(neutral);
        }
        QString problem;
        std::optional<T> value;
        if (r.isNotImplemented())
            problem = QStringLiteral("no handler for ") + method + QStringLiteral(" on the host");
        else
            value = read(r.value(), problem);
        if (!value)
            qCDebug(lcBrowsers).noquote() << method + QStringLiteral(" unexpected error: ") + problem;
        answer.resolve(value.value_or(neutral));
    };
    const channels::ExtensionsChannel channel(messenger);
    if (arguments)
        channel.invoke(method, *arguments, context, std::move(onReply));
    else
        channel.invoke(method, context, std::move(onReply));
    return answer.task();
}

QString shapeProblem(const char *expected, const QVariant &value)
{
    return QStringLiteral("reply is not %1 but %2").arg(QLatin1String(expected), QLatin1String(value.typeName()));
}

} // namespace

Task<std::optional<QList<RunningBrowser>>> BrowserChannelCalls::listRunningBrowsersChecked(QObject *context) const
{
    using Listing = std::optional<QList<RunningBrowser>>;
    return callHost<Listing>(messenger_.data(), QStringLiteral("listRunningBrowsers"), std::nullopt, context, Listing(),
        [](const QVariant &value, QString &problem) -> std::optional<Listing> {
            if (value.isNull())
                return Listing(QList<RunningBrowser>());
            if (value.typeId() != QMetaType::QVariantList) {
                problem = shapeProblem("a list", value);
                return std::nullopt;
            }
            QList<RunningBrowser> browsers;
            const QVariantList entries = value.toList();
            for (const QVariant &entry : entries) {
                const RunningBrowser browser = parseRunningBrowser(entry.toMap());
                if (!browser.bundleId.isEmpty())
                    browsers << browser;
            }
            return Listing(browsers);
        });
}

Task<QList<RunningBrowser>> BrowserChannelCalls::listRunningBrowsersCall(QObject *context) const
{
    return listRunningBrowsersChecked(context).then(context, [](Result<std::optional<QList<RunningBrowser>>> r) {
        return r.ok() && r.value() ? *r.value() : QList<RunningBrowser>();
    });
}

Task<TerminateBrowsersResult> BrowserChannelCalls::terminateBrowsersCall(
    const QStringList &bundleIds, QObject *context) const
{
    if (bundleIds.isEmpty())
        return Task<TerminateBrowsersResult>::ready(TerminateBrowsersResult {});
    const QVariantMap arguments {{QStringLiteral("bundleIds"), bundleIds}};
    return callHost<TerminateBrowsersResult>(messenger_.data(), QStringLiteral("terminateBrowsers"), arguments, context,
        TerminateBrowsersResult {{}, bundleIds, {}},
        [](const QVariant &value, QString &problem) -> std::optional<TerminateBrowsersResult> {
            if (value.isNull())
                return TerminateBrowsersResult {};
            if (value.typeId() != QMetaType::QVariantMap) {
                problem = shapeProblem("a map", value);
                return std::nullopt;
            }
            return parseTerminateBrowsersResult(value.toMap());
        });
}

Task<bool> BrowserChannelCalls::activateApplicationCall(const QString &bundleId, QObject *context) const
{
    if (bundleId.isEmpty())
        return Task<bool>::ready(false);
    const QVariantMap arguments {{QStringLiteral("bundleId"), bundleId}};
    return callHost<bool>(messenger_.data(), QStringLiteral("activateApplication"), arguments, context, false,
        [](const QVariant &value, QString &problem) -> std::optional<bool> {
            if (value.isNull())
                return false;
            if (value.typeId() != QMetaType::Bool) {
                problem = shapeProblem("a Bool", value);
                return std::nullopt;
            }
            return value.toBool();
        });
}

} // namespace twk::setup
