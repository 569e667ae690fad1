#include "channels/method_channel.h"

#include <QLoggingCategory>
#include <QQmlEngine>

#include <atomic>

Q_LOGGING_CATEGORY(lcChannels, "twk.channels")

namespace twk::channels {

ChannelResult ChannelResult::success(QVariant value)
{
    ChannelResult r;
    r.kind_ = Kind::Value;
    r.value_ = std::move(value);
    return r;
}

ChannelResult ChannelResult::failure(ChannelError error)
{
    ChannelResult r;
    r.kind_ = Kind::Error;
    r.error_ = std::move(error);
    return r;
}

ChannelResult ChannelResult::notImplemented()
{
    return ChannelResult();
}

struct ChannelReply::State {
    std::atomic_bool answered {false};
    QPointer<QObject> context;
    ReplyHandler handler;
    QString channel;
    QString method;
};

void ChannelReply::success(const QVariant &value) const
{
    send(ChannelResult::success(value));
}

void ChannelReply::error(const QString &code, const QString &message) const
{
    send(ChannelResult::failure({code, message, QVariant()}));
}

void ChannelReply::notImplemented() const
{
    send(ChannelResult::notImplemented());
}

bool ChannelReply::isAnswered() const
{
    return state_ && state_->answered.load();
}

void ChannelReply::send(const ChannelResult &result) const
{
    if (!state_)
        return;
    if (state_->answered.exchange(true)) {
        qCWarning(lcChannels) << "second reply dropped:" << state_->channel << state_->method;
        return;
    }
    QObject *context = state_->context.data();
    if (!context)
        return;
    // Always queued, so a caller never sees its reply inside its own call.
    auto state = state_;
    QMetaObject::invokeMethod(
        context,
        [state, result]() {
            auto handler = std::move(state->handler);
            if (handler)
                handler(result);
        },
        Qt::QueuedConnection);
}

ChannelMessenger::ChannelMessenger(QObject *parent)
    : QObject(parent)
{ }

ChannelMessenger::~ChannelMessenger() = default;

ChannelMessenger *ChannelMessenger::of(QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    if (auto *m = engine->findChild<ChannelMessenger *>(QString(), Qt::FindDirectChildrenOnly))
        return m;
    return new ChannelMessenger(engine);
}

void ChannelMessenger::setMethodCallHandler(const QString &channel, MethodCallHandler handler)
{
    if (!handler) {
        handlers_.remove(channel);
        return;
    }
    handlers_.insert(channel, std::move(handler));
    auto waiting = waiting_.take(channel);
    for (auto &pending : waiting)
        deliver(channel, std::move(pending));
}

bool ChannelMessenger::hasHandler(const QString &channel) const
{
    return handlers_.contains(channel);
}

void ChannelMessenger::invokeMethod(
    const QString &channel, const QString &method, const QVariant &arguments, QObject *context, ReplyHandler onReply)
{
    auto state = std::make_shared<ChannelReply::State>();
    state->context = context ? context : this;
    state->handler = std::move(onReply);
    state->channel = channel;
    state->method = method;
    PendingCall pending {{method, arguments}, ChannelReply(state)};

    QMetaObject::invokeMethod(
        this,
        [this, channel, pending = std::move(pending)]() mutable {
            if (handlers_.contains(channel)) {
                deliver(channel, std::move(pending));
                return;
            }
            auto &queue = waiting_[channel];
            if (int(queue.size()) >= kMaxWaitingCalls) {
                // Every call is answered once: the oldest waiting call gives way.
                queue.front().reply.notImplemented();
                queue.pop_front();
            }
            queue.push_back(std::move(pending));
        },
        Qt::QueuedConnection);
}

void ChannelMessenger::deliver(const QString &channel, PendingCall pending)
{
    const auto handler = handlers_.value(channel);
    handler(pending.call, pending.reply);
}

MethodChannel::MethodChannel(QString name, ChannelMessenger *messenger)
    : name_(std::move(name))
    , messenger_(messenger)
{ }

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    if (messenger_)
        messenger_->setMethodCallHandler(name_, std::move(handler));
}

void MethodChannel::invokeMethod(
    const QString &method, const QVariant &arguments, QObject *context, ReplyHandler onReply) const
{
    if (!messenger_) {
        // No engine any more: answer like a channel nobody serves.
        if (context && onReply)
            QMetaObject::invokeMethod(
                context, [onReply]() { onReply(ChannelResult::notImplemented()); }, Qt::QueuedConnection);
        return;
    }
    messenger_->invokeMethod(name_, method, arguments, context, std::move(onReply));
}

} // namespace twk::channels
