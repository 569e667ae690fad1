#include "platform/daemon/daemon_registration.h"

#include "fake_tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace twk::host::daemon;
using namespace twk::host::testing;
using twk::channels::ChannelReply;
using twk::channels::ChannelResult;

namespace {

class FakeServiceManager : public ServiceManager {
public:
    std::optional<ServiceError> registerService() override
    {
        std::lock_guard lock(mutex);
        ++registrations;
        return registerError;
    }
    std::optional<ServiceError> unregisterService() override
    {
        std::lock_guard lock(mutex);
        ++unregistrations;
        return unregisterError;
    }
    ServiceStatus status() override
    {
        ++statusReads;
        return current.load();
    }

    std::mutex mutex;
    std::optional<ServiceError> registerError;
    std::optional<ServiceError> unregisterError;
    std::atomic<ServiceStatus> current {ServiceStatus::NotRegistered};
    std::atomic_int statusReads {0};
    int registrations = 0;
    int unregistrations = 0;
};

class DaemonRegistrationTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeServiceManager> fake = std::make_shared<FakeServiceManager>();
    std::atomic_int loginItemsOpened {0};
    DaemonRegistration registration {[this] { return fake; }, [this] { ++loginItemsOpened; }};
    ReplyHarness harness;

    QVariantMap answer(const std::function<void(ChannelReply)> &op)
    {
        const ChannelResult r = ReplyHarness::await(harness.call(op));
        EXPECT_TRUE(r.isValue());
        return r.value().toMap();
    }
    static QVariantMap statusOnly(const char *word) { return {{"status", QString::fromUtf8(word)}}; }
};

} // namespace

TEST_F(DaemonRegistrationTest, RegisterStepAnswersTheStatusWords)
{
    struct Case {
        ServiceStatus status;
        bool reregister;
        QVariantMap expected;
        bool opensLoginItems;
    };
    const QString plistMissing =
        QStringLiteral("Daemon plist not found in app bundle. Ensure it exists at "
                       "Contents/Library/LaunchDaemons/com.brackwell.tarnwick.twk_daemon.plist.");
    const std::vector<Case> cases {
        {ServiceStatus::Enabled, false, statusOnly("enabled"), false},
        {ServiceStatus::Enabled, true, statusOnly("enabled"), false},
        {ServiceStatus::RequiresApproval, false,
            {{"status", "pendingApproval"},
                {"message", "Background service requires approval in System Settings → Login Items & Extensions."}},
            true},
        {ServiceStatus::RequiresApproval, true,
            {{"status", "pendingApproval"},
                {"message", "Background service requires re-approval in System Settings → Login Items & Extensions."}},
            true},
        {ServiceStatus::NotRegistered, false,
            {{"status", "notRegistered"},
                {"message", "Daemon not registered yet. Try again after approval or investigate install state."}},
            false},
        {ServiceStatus::NotRegistered, true,
            {{"status", "notRegistered"}, {"message", "Re-registration did not take effect."}}, false},
        {ServiceStatus::NotFound, false, {{"status", "notFound"}, {"message", plistMissing}}, false},
        {ServiceStatus::NotFound, true, {{"status", "notFound"}, {"message", "Daemon plist missing from app bundle."}},
            false},
    };
    for (const Case &c : cases) {
        fake->current = c.status;
        loginItemsOpened = 0;
        const QVariantMap got = c.reregister ? answer([&](ChannelReply r) { registration.forceDaemonReregister(r); })
                                             : answer([&](ChannelReply r) { registration.installDaemon(r); });
        EXPECT_EQ(got, c.expected) << int(c.status) << " reregister=" << c.reregister;
        EXPECT_EQ(loginItemsOpened > 0, c.opensLoginItems) << int(c.status);
    }
}

TEST_F(DaemonRegistrationTest, RegistrationErrorsBecomeStatusMaps)
{
    fake->registerError = ServiceError {kServiceManagerErrorDomain, kErrorLaunchDenied, "denied"};
    QVariantMap got = answer([&](ChannelReply r) { registration.installDaemon(r); });
    EXPECT_EQ(got.value("status"), "pendingApproval");
    EXPECT_EQ(got.value("errorDomain"), kServiceManagerErrorDomain);
    EXPECT_EQ(got.value("errorCode"), kErrorLaunchDenied);
    EXPECT_EQ(loginItemsOpened, 1);

    fake->registerError = ServiceError {kServiceManagerErrorDomain, kErrorToolFailed, "pkexec not found"};
    got = answer([&](ChannelReply r) { registration.installDaemon(r); });
    EXPECT_EQ(got,
        (QVariantMap {{"status", "failed"}, {"message", "pkexec not found"},
            {"errorDomain", kServiceManagerErrorDomain}, {"errorCode", kErrorToolFailed}}));
}

TEST_F(DaemonRegistrationTest, ReregisterGoesOnWhenNothingWasRegisteredAndStopsOnOtherErrors)
{
    fake->current = ServiceStatus::Enabled;
    fake->unregisterError = ServiceError {kServiceManagerErrorDomain, kErrorNotRegistered, "Nothing is registered."};
    EXPECT_EQ(answer([&](ChannelReply r) { registration.forceDaemonReregister(r); }), statusOnly("enabled"));
    EXPECT_EQ(fake->registrations, 1);

    fake->unregisterError =
        ServiceError {kServiceManagerErrorDomain, kErrorAuthDismissed, "Authorization was dismissed."};
    EXPECT_EQ(answer([&](ChannelReply r) { registration.forceDaemonReregister(r); }),
        (QVariantMap {{"status", "failed"},
            {"message", "Could not clear prior registration: Authorization was dismissed."},
            {"errorDomain", kServiceManagerErrorDomain}, {"errorCode", kErrorAuthDismissed}}));
    EXPECT_EQ(fake->registrations, 1);
}

TEST_F(DaemonRegistrationTest, ApprovalWaitAnswersAtTheFirstReadWhenDecided)
{
    struct Case {
        ServiceStatus status;
        qint64 timeout;
        QVariantMap expected;
    };
    const std::vector<Case> cases {
        {ServiceStatus::Enabled, 300, statusOnly("enabled")},
        {ServiceStatus::NotFound, 300, {{"status", "notFound"}, {"message", "Daemon plist missing from app bundle."}}},
        {ServiceStatus::RequiresApproval, 0, statusOnly("timeout")},
        {ServiceStatus::NotRegistered, -5, statusOnly("timeout")},
    };
    for (const Case &c : cases) {
        fake->current = c.status;
        fake->statusReads = 0;
        EXPECT_EQ(answer([&](ChannelReply r) { registration.awaitDaemonApproval(c.timeout, r); }), c.expected);
        EXPECT_EQ(fake->statusReads, 1);
        EXPECT_FALSE(registration.hasPendingApprovalWait());
    }
}

TEST_F(DaemonRegistrationTest, ApprovalWaitPollsUntilEnabled)
{
    fake->current = ServiceStatus::RequiresApproval;
    auto pending = harness.call([&](ChannelReply r) { registration.awaitDaemonApproval(300, r); });
    ASSERT_TRUE(waitUntil([&] { return fake->statusReads >= 2; }));
    EXPECT_FALSE(pending->has_value());
    fake->current = ServiceStatus::Enabled;
    EXPECT_EQ(ReplyHarness::await(pending).value().toMap(), statusOnly("enabled"));
}

TEST_F(DaemonRegistrationTest, NewerWaitSupersedesTheOlderOne)
{
    fake->current = ServiceStatus::RequiresApproval;
    auto first = harness.call([&](ChannelReply r) { registration.awaitDaemonApproval(300, r); });
    auto second = harness.call([&](ChannelReply r) { registration.awaitDaemonApproval(300, r); });
    const ChannelResult firstResult = ReplyHarness::await(first);
    EXPECT_EQ(firstResult.value().toMap(), statusOnly("superseded"));
    EXPECT_FALSE(second->has_value());
    EXPECT_TRUE(registration.hasPendingApprovalWait());

    fake->current = ServiceStatus::Enabled;
    EXPECT_EQ(ReplyHarness::await(second).value().toMap(), statusOnly("enabled"));
}

TEST_F(DaemonRegistrationTest, CancelAnswersThePendingWaitAndTrue)
{
    EXPECT_EQ(
        ReplyHarness::await(harness.call([&](ChannelReply r) { registration.cancelAwaitDaemonApproval(r); })).value(),
        QVariant(true));

    fake->current = ServiceStatus::RequiresApproval;
    auto wait = harness.call([&](ChannelReply r) { registration.awaitDaemonApproval(300, r); });
    auto cancel = harness.call([&](ChannelReply r) { registration.cancelAwaitDaemonApproval(r); });
    EXPECT_EQ(ReplyHarness::await(wait).value().toMap(), statusOnly("cancelled"));
    EXPECT_EQ(ReplyHarness::await(cancel).value(), QVariant(true));
    EXPECT_FALSE(registration.hasPendingApprovalWait());

    // A later wait is a fresh one; the cancelled poll answers nothing of it.
    fake->current = ServiceStatus::Enabled;
    auto probe = harness.call([&](ChannelReply r) { registration.awaitDaemonApproval(300, r); });
    EXPECT_EQ(ReplyHarness::await(probe).value().toMap(), statusOnly("enabled"));
}
