#include "channels/extensions_channel.h"
#include "channels/method_channel.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QThread>

using namespace twk::channels;

TEST(MethodChannel, CallReachesHandlerAndReplyReturnsOnce)
{
    ChannelMessenger messenger;
    MethodChannel host(QStringLiteral("test/channel"), &messenger);
    host.setMethodCallHandler([](const MethodCall &call, ChannelReply reply) {
        reply.success(call.method + call.arguments.toMap().value("x").toString());
        reply.success(QStringLiteral("second")); // dropped
    });
    QObject context;
    QList<ChannelResult> replies;
    host.invokeMethod("ping", QVariantMap {{"x", "!"}}, &context, [&](const ChannelResult &r) { replies << r; });
    EXPECT_TRUE(replies.isEmpty()); // never inside the call
    ASSERT_TRUE(twk::test::waitUntil([&] { return !replies.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(replies.size(), 1);
    EXPECT_TRUE(replies[0].isValue());
    EXPECT_EQ(replies[0].value().toString(), QStringLiteral("ping!"));
}

TEST(MethodChannel, CallsBeforeTheHandlerWaitForIt)
{
    ChannelMessenger messenger;
    ExtensionsChannel client(&messenger);
    QObject context;
    std::optional<ChannelResult> result;
    client.startProxy(&context, [&](const ChannelResult &r) { result = r; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    messenger.setMethodCallHandler(ExtensionsChannel::kName,
        [](const MethodCall &, ChannelReply reply) { reply.error("BUSY", "Request active"); });
    ASSERT_TRUE(twk::test::waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->isError());
    EXPECT_EQ(result->error().code, QStringLiteral("BUSY"));
    EXPECT_EQ(result->error().message, QStringLiteral("Request active"));
    EXPECT_FALSE(result->error().details.isValid());
}

TEST(MethodChannel, ReplyFromAnotherThreadArrivesOnTheCallersThread)
{
    ChannelMessenger messenger;
    MethodChannel host(QStringLiteral("test/threads"), &messenger);
    std::shared_ptr<QThread> thread;
    host.setMethodCallHandler([&](const MethodCall &, ChannelReply reply) {
        thread.reset(QThread::create([reply] { reply.success(42); }));
        thread->start();
    });
    QObject context;
    QThread *replyThread = nullptr;
    host.invokeMethod("work", {}, &context, [&](const ChannelResult &) { replyThread = QThread::currentThread(); });
    ASSERT_TRUE(twk::test::waitUntil([&] { return replyThread != nullptr; }));
    EXPECT_EQ(replyThread, QThread::currentThread());
    thread->wait();
}

TEST(MethodChannel, ReplyToAGoneCallerIsDropped)
{
    ChannelMessenger messenger;
    MethodChannel host(QStringLiteral("test/gone"), &messenger);
    std::optional<ChannelReply> kept;
    host.setMethodCallHandler([&](const MethodCall &, ChannelReply reply) { kept = reply; });
    bool called = false;
    {
        QObject context;
        host.invokeMethod("x", {}, &context, [&](const ChannelResult &) { called = true; });
        ASSERT_TRUE(twk::test::waitUntil([&] { return kept.has_value(); }));
    }
    kept->success(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_TRUE(kept->isAnswered());
}
