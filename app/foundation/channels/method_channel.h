#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>

class QQmlEngine;

namespace twk::channels {

// The error reply of a channel call: an upper-case code, a message and details
// (always null from our host).
struct ChannelError {
    QString code;
    QString message;
    QVariant details;
};

// Exactly one of: a value, a ChannelError, or the not-implemented marker.
class ChannelResult {
public:
    enum class Kind { Value, Error, NotImplemented };

    static ChannelResult success(QVariant value = {});
    static ChannelResult failure(ChannelError error);
    static ChannelResult notImplemented();

    Kind kind() const { return kind_; }
    bool isValue() const { return kind_ == Kind::Value; }
    bool isError() const { return kind_ == Kind::Error; }
    bool isNotImplemented() const { return kind_ == Kind::NotImplemented; }
    const QVariant &value() const { return value_; }
    const ChannelError &error() const { return error_; }

private:
    Kind kind_ = Kind::NotImplemented;
    QVariant value_;
    ChannelError error_;
};

using ReplyHandler = std::function<void(const ChannelResult &)>;

struct MethodCall {
    QString method;
    QVariant arguments;
};

// The one-shot reply of a method call. Copies share one state; only the first
// answer is delivered, later ones are dropped with a warning. May be answered
// from any thread: the caller receives it on its own (main) thread.
class ChannelReply {
public:
    ChannelReply() = default;

    void success(const QVariant &value = {}) const;
    void error(const QString &code, const QString &message) const;
    void notImplemented() const;
    void send(const ChannelResult &result) const;
    bool isAnswered() const;
    bool isValid() const { return static_cast<bool>(state_); }

private:
    friend class ChannelMessenger;
    struct State;
    explicit ChannelReply(std::shared_ptr<State> state)
        : state_(std::move(state))
    { }
    std::shared_ptr<State> state_;
};

using MethodCallHandler = std::function<void(const MethodCall &, ChannelReply)>;

// The in-process messenger of one engine: named channels, each with at most one
// method-call handler. Calls are delivered asynchronously on the messenger's
// thread; calls to a channel without a handler wait (boundedly) until one is set.
class ChannelMessenger : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxWaitingCalls = 64;

    explicit ChannelMessenger(QObject *parent = nullptr);
    ~ChannelMessenger() override;

    // The messenger of an engine, created on first use as the engine's child.
    static ChannelMessenger *of(QQmlEngine *engine);

    void setMethodCallHandler(const QString &channel, MethodCallHandler handler);
    bool hasHandler(const QString &channel) const;

    // `onReply` runs on `context`'s thread, once; never if `context` is gone.
    void invokeMethod(const QString &channel, const QString &method, const QVariant &arguments, QObject *context,
        ReplyHandler onReply);

private:
    struct PendingCall {
        MethodCall call;
        ChannelReply reply;
    };
    void deliver(const QString &channel, PendingCall pending);

    QHash<QString, MethodCallHandler> handlers_;
    QHash<QString, std::deque<PendingCall>> waiting_;
};

// A named channel on a messenger, used by both ends.
class MethodChannel {
public:
    MethodChannel(QString name, ChannelMessenger *messenger);

    const QString &name() const { return name_; }
    ChannelMessenger *messenger() const { return messenger_; }
    void setMethodCallHandler(MethodCallHandler handler);
    void invokeMethod(const QString &method, const QVariant &arguments, QObject *context, ReplyHandler onReply) const;

private:
    QString name_;
    QPointer<ChannelMessenger> messenger_;
};

} // namespace twk::channels
