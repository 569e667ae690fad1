#pragma once

#include "setup_fakes.h"

#include "channels/extensions_channel.h"

#include <QByteArray>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

namespace twk::host::setup::test {

// An environment variable for one test, restored afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name)
        , old_(qgetenv(name))
        , had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    QByteArray old_;
    bool had_;
};

// Calls an extensions-channel method as App does and waits for its value;
// "no value" when it answers anything else or nothing in time.
inline QVariant callExtension(QQmlEngine &engine, const QString &method, int timeoutMs = 10000)
{
    std::optional<channels::ChannelResult> result;
    QObject context;
    channels::ExtensionsChannel(channels::ChannelMessenger::of(&engine)).invoke(method, &context, [&](const auto &r) {
        result = r;
    });
    if (!waitUntil([&] { return result.has_value(); }, timeoutMs) || !result->isValue())
        return QStringLiteral("no value");
    return result->value();
}

} // namespace twk::host::setup::test
