// App's commands as the daemon reads them, with the daemon's own codec.
#include "daemon/daemon_frames.h"

#include "protocol/wire_protocol.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace twk::daemonlink {
namespace {

std::optional<daemon::Command> decoded(const QJsonObject &frame)
{
    return daemon::Command::decode(frameText(frame).toStdString());
}

TEST(DaemonFrames, EveryCommandIsOneTheDaemonKnows)
{
    const std::pair<QJsonObject, const char *> cases[] = {
        {startCommand(QStringLiteral("0b8a3c2e-1111-4a4a-9999-000000000001"), QStringLiteral("t"), 60),
            common::kStartAction},
        {stopCommand(), common::kStopAction},
        {command(common::kGetCertAction), common::kGetCertAction},
        {command(common::kInstallCertAction), common::kInstallCertAction},
        {command(common::kRestartAction), common::kRestartAction},
    };
    for (const auto &[frame, action] : cases) {
        const auto read = decoded(frame);
        ASSERT_TRUE(read) << action;
        EXPECT_EQ(daemon::toUpper(read->action), action);
    }
}

// START's payload goes through the daemon's two readings (the command, then
// the payload) with every value as it was: texts that JSON must escape, and
// durations a double could not hold.
TEST(DaemonFrames, StartArrivesWithItsValuesIntact)
{
    struct Case {
        QString templateId;
        QString token;
        qint64 seconds;
    };
    const Case cases[] = {
        {QStringLiteral("0b8a3c2e-1111-4a4a-9999-000000000001"), QStringLiteral("to\"ken"), 1500},
        {QStringLiteral("tpl"), QString(), -1},
        {QStringLiteral("a\\b\nc\td"), QStringLiteral("tök€n \u2028 \U0001F600"), 0},
        {QStringLiteral("x"), QStringLiteral("</script>"), (std::int64_t(1) << 53) + 1},
        {QStringLiteral("x"), QStringLiteral("y"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("x"), QStringLiteral("y"), std::numeric_limits<qint64>::min()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto read = decoded(startCommand(c.templateId, c.token, c.seconds));
        ASSERT_TRUE(read);
        const auto payload = daemon::encodePayload(read->payload);
        ASSERT_TRUE(payload);
        const auto start = daemon::StartPayload::decode(*payload);
        ASSERT_TRUE(start) << *payload;
        EXPECT_EQ(start->templateId, c.templateId.toStdString());
        EXPECT_EQ(start->authToken, c.token.toStdString());
        EXPECT_EQ(start->durationSeconds, c.seconds);
    }
}

} // namespace
} // namespace twk::daemonlink
