/*
 * Checks how a database row becomes a settings value and how a changed copy is made. Reading is
 * strict about types: the hold must be an integer, and of the odd switch values only null is
 * replaced by a default.
 */
#include "settings/user_settings.h"

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

TEST(UserSettingsTest, ReadsTheRow)
{
    struct Case {
        const char *name;
        QVariant hold, show;
        std::optional<UserSettings> settings; // none: reading fails
    } cases[] = {
        {"defaults", qlonglong(30), qlonglong(1), UserSettings {30, true}},
        {"switched off", qlonglong(45), qlonglong(0), UserSettings {45, false}},
        {"any other number is false", qlonglong(30), qlonglong(2), UserSettings {30, false}},
        {"null switch reads as on", qlonglong(30), QVariant(), UserSettings {30, true}},
        {"hold as text", QStringLiteral("30"), qlonglong(1), std::nullopt},
        {"hold as a fraction", 30.5, qlonglong(1), std::nullopt},
        {"hold missing", QVariant(), qlonglong(1), std::nullopt},
        {"switch as text", qlonglong(30), QStringLiteral("yes"), std::nullopt},
    };
    for (const Case &c : cases) {
        // The QVariant's type matters here: "30" as text is refused even though it could be
        // converted, and 30.5 is refused, not rounded.
        const auto r = UserSettings::fromRow(
            {{"id", 1}, {"cancel_hold_duration", c.hold}, {"show_motivational_messages", c.show}});
        // An ASSERT, because value() below may be read only when the row was accepted.
        ASSERT_EQ(r.ok(), c.settings.has_value()) << c.name;
        if (c.settings) {
            EXPECT_EQ(r.value(), *c.settings) << c.name;
        }
    }
}

TEST(UserSettingsTest, CopiesChangeOneField)
{
    const UserSettings stored {30, true};
    EXPECT_EQ(stored.withCancelHoldDuration(45), (UserSettings {45, true}));
    EXPECT_EQ(stored.withShowMotivationalMessages(false), (UserSettings {30, false}));
    // The original must be unchanged after both copies.
    EXPECT_EQ(stored, (UserSettings {30, true}));
}

} // namespace
} // namespace twk::sessions
