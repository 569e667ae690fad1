#pragma once

#include "browsers/close_browsers_controller.h"
#include "channels/extensions_channel.h"
#include "channels/method_channel.h"

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>

namespace twk::setup::test {

// The host's end of the extensions channel on a messenger, answering each
// method as the test says (not-implemented when it says nothing) and keeping
// every call.
class FakeBrowserHost {
public:
    using Answer = std::function<void(const QVariant &arguments, channels::ChannelReply reply)>;

    explicit FakeBrowserHost(channels::ChannelMessenger *messenger)
    {
        messenger->setMethodCallHandler(
            channels::ExtensionsChannel::kName, [this](const channels::MethodCall &call, channels::ChannelReply reply) {
                calls << call;
                const Answer answer = answers.value(call.method);
                if (answer)
                    answer(call.arguments, reply);
                else
                    reply.notImplemented();
            });
    }
    FakeBrowserHost(const FakeBrowserHost &) = delete;
    FakeBrowserHost &operator=(const FakeBrowserHost &) = delete;

    void on(const QString &method, Answer answer) { answers[method] = std::move(answer); }
    void replying(const QString &method, const QVariant &value)
    {
        on(method, [value](const QVariant &, channels::ChannelReply reply) { reply.success(value); });
    }
    int count(const QString &method) const
    {
        int n = 0;
        for (const channels::MethodCall &c : calls)
            n += c.method == method ? 1 : 0;
        return n;
    }
    QList<QVariant> argumentsOf(const QString &method) const
    {
        QList<QVariant> out;
        for (const channels::MethodCall &c : calls) {
            if (c.method == method)
                out << c.arguments;
        }
        return out;
    }

    QHash<QString, Answer> answers;
    QList<channels::MethodCall> calls;
};

// A browser entry as the host lists it.
inline QVariantMap browserEntry(const QString &bundleId, const QString &name, int pid)
{
    return {{QStringLiteral("bundleId"), bundleId}, {QStringLiteral("name"), name}, {QStringLiteral("pid"), pid}};
}

// A terminateBrowsers reply.
inline QVariantMap terminateReport(
    const QStringList &terminated, const QStringList &refused, const QStringList &notRunning)
{
    auto list = [](const QStringList &ids) { return QVariantList(ids.begin(), ids.end()); };
    return {{QStringLiteral("terminated"), list(terminated)}, {QStringLiteral("refused"), list(refused)},
        {QStringLiteral("notRunning"), list(notRunning)}};
}

// Seams on the clock `now`, which each wait moves forward at once, so that
// the 15 s wait for browsers to quit runs in a few event loops.
inline CloseBrowsersSeams instantSeams(std::chrono::milliseconds &now)
{
    return {[&now] { return now; },
        [&now](std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) {
            now += delay;
            QTimer::singleShot(0, context, std::move(callback));
        }};
}

// The browser calls log at debug level, which the test's rules may hide.
inline void showBrowserDebugLines()
{
    QLoggingCategory::setFilterRules(QStringLiteral("twk.setup.browsers.debug=true"));
}

} // namespace twk::setup::test
