#include "templates/focus_duration.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

struct ReadCase {
    const char *json;
    std::optional<std::int64_t> minutes; // nullopt: unlimited
    const char *error = nullptr; // set: reading fails with this message
};

TEST(FocusDurationTest, ReadsEveryContainerForm)
{
    const ReadCase cases[] = {
        {R"({"duration": {"durationInMinutes": 25, "infinite": false}})", 25},
        {R"({"duration": {"infinite": true, "durationInMinutes": 25}})", std::nullopt},
        {R"({"duration": null, "durationInSeconds": 5400})", 90},
        {R"({"durationInSeconds": 59})", 0},
        {R"({"durationInSeconds": -1})", std::nullopt},
        // The object wins over the legacy seconds.
        {R"({"duration": {"durationInMinutes": 10}, "durationInSeconds": 300})", 10},
        {R"({"durationInMinutes": 45, "infinite": false})", 45},
        // A text "true" is not unlimited.
        {R"({"durationInMinutes": 5, "infinite": "true"})", 5},
        {R"({"durationInMinutes": 12.9})", 12},
        {R"({"infinite": false})", 0, "durationInMinutes is required when duration is finite"},
        {R"({"durationInMinutes": "25"})", 0, "durationInMinutes must be numeric, got 25"},
        {R"({"duration": 7})", 0, "No supported duration field found"},
        {R"({})", 0, "No supported duration field found"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.json);
        const Result<FocusDuration> r = FocusDuration::fromContainer(object(c.json));
        if (c.error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().message, QString::fromUtf8(c.error));
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        EXPECT_EQ(r.value().minutes(), c.minutes);
    }
    EXPECT_EQ(FocusDuration::fromDurationObject(QJsonValue(3)).error().message,
        QStringLiteral("Expected FocusDuration object, got 3"));
}

TEST(FocusDurationTest, WritesAndConverts)
{
    EXPECT_EQ(FocusDuration::unlimited().toJsonText(), QByteArray(R"({"durationInMinutes":null,"infinite":true})"));
    EXPECT_EQ(FocusDuration::ofMinutes(45).toJsonText(), QByteArray(R"({"durationInMinutes":45,"infinite":false})"));
    EXPECT_EQ(FocusDuration::ofMinutes(25).durationSeconds(), 1500);
    EXPECT_EQ(FocusDuration::unlimited().durationSeconds(), -1);
    EXPECT_EQ(FocusDuration::unlimited().span(), std::chrono::seconds(0));
    EXPECT_EQ(FocusDuration::fromSpan(std::chrono::seconds(-1)), FocusDuration::unlimited());
    EXPECT_EQ(FocusDuration::fromSpan(std::chrono::seconds(119)), FocusDuration::ofMinutes(1));
}

TEST(FocusDurationTest, CheckedConstructionRefusesNonPositiveMinutes)
{
    EXPECT_FALSE(FocusDuration::checked(0).ok());
    EXPECT_FALSE(FocusDuration::checked(-5).ok());
    EXPECT_FALSE(FocusDuration::fromHoursMinutes(0, 0, false).ok());
    EXPECT_EQ(FocusDuration::fromHoursMinutes(0, 0, true).value(), FocusDuration::unlimited());
    EXPECT_EQ(FocusDuration::fromHoursMinutes(1, 5, false).value(), FocusDuration::ofMinutes(65));
    EXPECT_EQ((HoursMinutes {1, 5}).toString(), QStringLiteral("1h 5m"));
}

} // namespace
} // namespace twk::sessions
