#include "password_reset/reset_code_boxes.h"

#include <gtest/gtest.h>

using twk::account::ResetCodeBoxes;

namespace {

ResetCodeBoxes boxesOf(const QStringList &texts)
{
    ResetCodeBoxes boxes;
    for (int i = 0; i < texts.size() && i < ResetCodeBoxes::kCount; ++i)
        boxes.boxes[size_t(i)] = texts[i];
    return boxes;
}

} // namespace

TEST(ResetCodeBoxes, TypingAndPastingTable)
{
    const int keep = ResetCodeBoxes::kKeep;
    struct Case {
        const char *what;
        QStringList before;
        int box;
        QString text;
        QStringList after;
        int focus;
    } cases[] = {
        {"one character moves on", {}, 0, "a", {"a", "", "", "", "", ""}, 1},
        {"the last box lets the focus go", {"A", "B", "C", "D", "E", ""}, 5, "F", {"A", "B", "C", "D", "E", "F"}, -1},
        {"blanks are removed", {}, 2, " 7 ", {"", "", "7", "", "", ""}, 3},
        {"a sign alone is refused", {}, 0, "-", {"", "", "", "", "", ""}, keep},
        {"an emptied box stays put", {"A", "B"}, 1, "", {"A", "", "", "", "", ""}, keep},
        {"a paste with a hyphen and a blank fills all six", {}, 0, "AB3-x 9Z", {"A", "B", "3", "x", "9", "Z"}, -1},
        {"four into the third box", {"Q", "W"}, 2, "1234", {"Q", "W", "1", "2", "3", "4"}, -1},
        {"four into the third box of empty boxes", {}, 2, "1234", {"", "", "1", "2", "3", "4"}, 0},
        {"the rest of a long paste is dropped", {}, 4, "XYZW", {"", "", "", "", "X", "Y"}, 0},
        {"a box's old character and a new one count as a paste", {"", "", "", "A"}, 3, "AB", {"", "", "", "A", "B", ""},
            0},
    };
    for (const Case &c : cases) {
        ResetCodeBoxes boxes = boxesOf(c.before);
        const auto edit = boxes.typed(c.box, c.text);
        EXPECT_EQ(boxes.list(), c.after) << c.what;
        EXPECT_EQ(edit.focus, c.focus) << c.what;
    }
}

TEST(ResetCodeBoxes, CompleteOnlyWithSixCharacters)
{
    EXPECT_FALSE(boxesOf({"A", "B", "C", "D", "E"}).complete());
    EXPECT_TRUE(boxesOf({"A", "B", "C", "D", "E", "F"}).complete());
    EXPECT_EQ(boxesOf({"A", "B", "C", "D", "E", "F"}).code(), QStringLiteral("ABCDEF"));
}

TEST(ResetCodeBoxes, BackspaceInAnEmptyBoxClearsTheOneBefore)
{
    ResetCodeBoxes boxes = boxesOf({"A", "B", "C"});
    ResetCodeBoxes::Edit edit;
    ASSERT_TRUE(boxes.backspace(3, edit));
    EXPECT_EQ(boxes.list(), QStringList({"A", "B", "", "", "", ""}));
    EXPECT_EQ(edit.focus, 2);
    // In the first box, or in a box with text, the box edits itself.
    EXPECT_FALSE(boxes.backspace(0, edit));
    EXPECT_FALSE(boxes.backspace(1, edit));
}
