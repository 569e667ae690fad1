#include "fake_tools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace twk::host::testing {

using namespace twk::channels;

QString writeScript(const QString &path, const QString &body)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write("#!/bin/sh\n");
        f.write(body.toUtf8());
        f.write("\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return path;
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    const qsizetype paren = s.lastIndexOf(')');
    return paren > 0 && paren + 2 < s.size() && s.at(paren + 2) != 'Z';
}

struct ReplyHarness::Impl {
    ChannelMessenger messenger;
    QObject context;
    std::function<void(ChannelReply)> next;
    bool delivered = false;
};

ReplyHarness::ReplyHarness()
    : impl_(std::make_unique<Impl>())
{
    impl_->messenger.setMethodCallHandler(
        QStringLiteral("test"), [impl = impl_.get()](const MethodCall &, ChannelReply r) {
            impl->delivered = true;
            impl->next(r);
        });
}

ReplyHarness::~ReplyHarness() = default;

ReplyHarness::Result ReplyHarness::call(const std::function<void(ChannelReply)> &op)
{
    auto out = std::make_shared<std::optional<ChannelResult>>();
    impl_->next = op;
    impl_->delivered = false;
    impl_->messenger.invokeMethod(QStringLiteral("test"), QStringLiteral("call"), {}, &impl_->context,
        [out](const ChannelResult &r) { *out = r; });
    waitUntil([this] { return impl_->delivered; });
    return out;
}

ChannelResult ReplyHarness::await(const Result &result, int timeoutMs)
{
    waitUntil([&] { return result->has_value(); }, timeoutMs);
    return result->value_or(ChannelResult::failure({QStringLiteral("NO_REPLY"), {}, {}}));
}

} // namespace twk::host::testing
