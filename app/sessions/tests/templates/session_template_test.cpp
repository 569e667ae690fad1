/*
 * Checks the reading of JSON replies into session templates, recent templates and negotiation
 * responses, with no server involved. The tests parse literals and look at the Result that comes
 * back: a value on success, or an error with a text for the user and a detail for the log.
 * Required keys, optional keys and duration forms are tried one by one, followed by copying,
 * sorting and the rules on when an id may be left out.
 */
#include "templates/json_reading.h"
#include "templates/session_template.h"
#include "wizard/negotiation_response.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

// A literal that is not an object is reported here, yet the call still returns an empty object, so
// the test goes on with no keys.
QJsonObject object(const char *json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    EXPECT_TRUE(doc.isObject()) << json;
    return doc.object();
}

TEST(SessionTemplateTest, ReadsTheBackendsTemplate)
{
    const Result<SessionTemplate> t = SessionTemplate::fromJson(
        object(R"({"templateId":"t-1","originalUserIntent":"Write","lastStarted":1700000000000,)"
               R"("duration":{"durationInMinutes":25,"infinite":false},"extra":[1]})"));
    ASSERT_TRUE(t.ok()) << t.error().textForm().toStdString();
    EXPECT_EQ(t.value().templateId, QStringLiteral("t-1"));
    EXPECT_EQ(t.value().originalUserIntent, QStringLiteral("Write"));
    ASSERT_TRUE(t.value().lastStarted.has_value());
    // 2023-11-14 22:13:20 UTC, in local time.
    EXPECT_EQ(t.value().lastStarted->timeSpec(), Qt::LocalTime);
    // Compared in UTC, so the result does not depend on the time zone of the machine:
    // 1700000000000 ms is 1,700,000,000 seconds after the epoch.
    EXPECT_EQ(t.value().lastStarted->toUTC(), QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), QTimeZone::utc()));
    EXPECT_EQ(t.value().duration, FocusDuration::ofMinutes(25));
}

TEST(SessionTemplateTest, NeverStartedWhenLastStartedIsAbsentOrNull)
{
    // The two literals also show that a duration may stand at the top level, as durationInSeconds
    // or infinite, and not only inside a duration object.
    for (const char *json : {R"({"templateId":"a","originalUserIntent":"b","durationInSeconds":600})",
             R"({"templateId":"a","originalUserIntent":"b","lastStarted":null,"infinite":true})"}) {
        SCOPED_TRACE(json);
        const Result<SessionTemplate> t = SessionTemplate::fromJson(object(json));
        ASSERT_TRUE(t.ok()) << t.error().textForm().toStdString();
        EXPECT_FALSE(t.value().lastStarted.has_value());
    }
}

// A mistyped key reads to the user as an unreadable reply; the log's detail
// names the key, what it held and what was expected.
TEST(SessionTemplateTest, AMistypedOrMissingKeyFailsTheTemplate)
{
    struct Case {
        const char *json;
        QString text; // the failure's text form
        const char *detail;
    };
    const QString unreadable = json::kUnreadableReply;
    // Type errors share one sentence and put the cause in the detail. A missing duration has its
    // own sentence and an empty detail, and an infinite of false counts as finite, so the lack of
    // minutes is what fails there.
    const Case cases[] = {
        {R"({"originalUserIntent":"b","infinite":true})", unreadable, R"("templateId": expected a text, got nothing)"},
        {R"({"templateId":7,"originalUserIntent":"b","infinite":true})", unreadable,
            R"("templateId": expected a text, got a whole number 7)"},
        {R"({"templateId":"a","originalUserIntent":null,"infinite":true})", unreadable,
            R"("originalUserIntent": expected a text, got null)"},
        {R"({"templateId":"a","originalUserIntent":"b","lastStarted":"2023-11-14","infinite":true})", unreadable,
            R"("lastStarted": expected a whole number or null, got a text 2023-11-14)"},
        {R"({"templateId":"a","originalUserIntent":"b","lastStarted":1.5,"infinite":true})", unreadable,
            R"("lastStarted": expected a whole number or null, got a fraction 1.5)"},
        {R"({"templateId":"a","originalUserIntent":"b"})", "Exception: No supported duration field found", ""},
        {R"({"templateId":"a","originalUserIntent":"b","infinite":false})",
            "Exception: durationInMinutes is required when duration is finite", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const Result<SessionTemplate> t = SessionTemplate::fromJson(object(c.json));
        ASSERT_FALSE(t.ok());
        EXPECT_EQ(t.error().textForm(), c.text);
        EXPECT_EQ(t.error().detail, QString::fromUtf8(c.detail));
    }
}

// The limit is 8,640,000,000,000,000 ms on either side of the epoch, which is 100,000,000 days of
// 86,400,000 ms. The lower bound itself is accepted and one millisecond past the upper bound is
// refused. Both numbers lie within 2^53 of zero, so a double holds them exactly and the difference
// of one is not lost in the JSON.
TEST(SessionTemplateTest, LastStartedBeyondTheDateRangeFailsTheTemplate)
{
    const Result<SessionTemplate> edge = SessionTemplate::fromJson(
        object(R"({"templateId":"a","originalUserIntent":"b","lastStarted":-8640000000000000,"infinite":true})"));
    ASSERT_TRUE(edge.ok()) << edge.error().textForm().toStdString();
    EXPECT_EQ(edge.value().lastStarted->toMSecsSinceEpoch(), -8640000000000000LL);

    const Result<SessionTemplate> beyond = SessionTemplate::fromJson(
        object(R"({"templateId":"a","originalUserIntent":"b","lastStarted":8640000000000001,"infinite":true})"));
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error().kind, Error::Kind::Unreadable);
    EXPECT_TRUE(beyond.error().detail.startsWith(QStringLiteral("\"lastStarted\": 8640000000000001 ms")))
        << beyond.error().detail.toStdString();
}

// One bad element fails the whole list, even after a good one, so a caller does not get a partial
// list. A value that is not an array fails as well, while an empty array is a success with no
// templates.
TEST(SessionTemplateTest, AListFailsWithItsFirstBadElement)
{
    const auto list = SessionTemplate::listFromJson(
        QJsonDocument::fromJson(R"([{"templateId":"a","originalUserIntent":"b","infinite":true}, 3])").array());
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error().kind, Error::Kind::Unreadable);
    EXPECT_EQ(list.error().detail, QStringLiteral("expected a template object, got a whole number 3"));
    EXPECT_FALSE(SessionTemplate::listFromJson(QJsonValue(QJsonObject())).ok());
    const auto empty = SessionTemplate::listFromJson(QJsonArray());
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().isEmpty());
}

TEST(SessionTemplateTest, ACopyWithANewDurationKeepsTheRest)
{
    const SessionTemplate t {"id", "Intent", QDateTime::fromMSecsSinceEpoch(5000), FocusDuration::ofMinutes(10)};
    const SessionTemplate copy = t.withDuration(FocusDuration::unlimited());
    EXPECT_EQ(copy.templateId, t.templateId);
    EXPECT_EQ(copy.originalUserIntent, t.originalUserIntent);
    EXPECT_EQ(copy.lastStarted, t.lastStarted);
    EXPECT_TRUE(copy.duration.isUnlimited());
    EXPECT_EQ(t.duration, FocusDuration::ofMinutes(10));

    const QVariantMap map = copy.toVariantMap();
    EXPECT_EQ(map.value("templateId").toString(), QStringLiteral("id"));
    // An unlimited duration has no minutes to show, so the map holds null there and the unlimited
    // flag carries the meaning.
    EXPECT_TRUE(map.value("durationMinutes").isNull());
    EXPECT_TRUE(map.value("unlimited").toBool());
}

TEST(SessionTemplateTest, RecentTemplatesSortNewestFirstWithTheNeverStartedLast)
{
    const auto make = [](const char *id, std::optional<qint64> ms) {
        return RecentTemplate::from(SessionTemplate {QString::fromLatin1(id), QStringLiteral("x"),
            ms ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*ms)) : std::nullopt,
            FocusDuration::unlimited()});
    };
    // With no start time the entry gets the epoch, 0 ms, which puts it last in a newest-first
    // order: 9000, 5000, 1000, 0.
    const RecentTemplate never = make("never", std::nullopt);
    EXPECT_EQ(never.lastStarted.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(never.lastStarted.timeSpec(), Qt::LocalTime);

    QList<RecentTemplate> list {make("old", 1000), never, make("new", 9000), make("mid", 5000)};
    RecentTemplate::sortNewestFirst(list);
    QStringList ids;
    for (const RecentTemplate &r : list)
        ids << r.sessionTemplate.templateId;
    EXPECT_EQ(ids, (QStringList {"new", "mid", "old", "never"}));
}

// Action and id are stripped of blanks before use, so " CREATED " compares equal to the plain word
// and "  t-9 " becomes t-9.
TEST(NegotiationResponseTest, ReadsActionAndTrimmedId)
{
    const auto created = NegotiationResponse::fromJson(object(R"({"action":" CREATED ","id":"  t-9 ","response":{}})"));
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(created.value().action, QStringLiteral("CREATED"));
    EXPECT_EQ(created.value().templateId, QStringLiteral("t-9"));
    EXPECT_FALSE(created.value().isDuplicate());
    EXPECT_EQ(created.value().requireTemplateId().value(), QStringLiteral("t-9"));

    // A number is read by its text form.
    const auto numbered = NegotiationResponse::fromJson(object(R"({"action":"CREATED","id":42})"));
    ASSERT_TRUE(numbered.ok());
    EXPECT_EQ(numbered.value().templateId, QStringLiteral("42"));
}

// DUPLICATE may lack an id, and blanks alone count as none. Reading then succeeds and the failure
// moves to requireTemplateId, so a caller must check templateId before relying on an id. The
// lower-case word does not get this exception and fails without one.
TEST(NegotiationResponseTest, ADuplicateMayComeWithoutAnId)
{
    for (const char *json : {R"({"action":"DUPLICATE"})", R"({"action":"DUPLICATE","id":"  "})"}) {
        SCOPED_TRACE(json);
        const auto dup = NegotiationResponse::fromJson(object(json));
        ASSERT_TRUE(dup.ok());
        EXPECT_TRUE(dup.value().isDuplicate());
        EXPECT_FALSE(dup.value().templateId.has_value());
        EXPECT_EQ(dup.value().requireTemplateId().error().textForm(),
            QStringLiteral(
                "Exception: Focus negotiation response for action DUPLICATE did not include a template id."));
    }
    // Compared case-sensitively.
    EXPECT_FALSE(NegotiationResponse::fromJson(object(R"({"action":"duplicate"})")).ok());
}

// An absent key, a null and a blank text are treated alike. message holds the bare sentence,
// without the Exception: prefix seen in the text form above.
TEST(NegotiationResponseTest, NoActionOrNoIdIsAFormatError)
{
    for (const char *json : {R"({"id":"t-1"})", R"({"action":null,"id":"t-1"})", R"({"action":"  ","id":"t-1"})"}) {
        SCOPED_TRACE(json);
        const auto r = NegotiationResponse::fromJson(object(json));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, QStringLiteral("Focus negotiation response did not include an action."));
    }
    for (const char *json :
        {R"({"action":"CREATED"})", R"({"action":"CREATED","id":null})", R"({"action":"CREATED","id":""})"}) {
        SCOPED_TRACE(json);
        const auto r = NegotiationResponse::fromJson(object(json));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message,
            QStringLiteral("Focus negotiation response for action CREATED did not include a template id."));
    }
}

} // namespace
} // namespace twk::sessions
