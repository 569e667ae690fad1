#include "async/shared_outcome.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace twk;

TEST(SharedOutcome, EveryWaiterBeforeAndAfterGetsTheFirstOutcome)
{
    SharedOutcome<int> outcome;
    QObject receiver;
    std::vector<std::optional<Result<int>>> got(3);
    outcome.join().then(&receiver, [&](Result<int> r) { got[0] = r; });
    outcome.join().then(&receiver, [&](Result<int> r) { got[1] = r; });
    outcome.resolve(7);
    outcome.resolve(Error::program("late"));
    EXPECT_TRUE(outcome.isSettled());
    outcome.join().then(&receiver, [&](Result<int> r) { got[2] = r; });
    ASSERT_TRUE(test::waitUntil([&] { return got[0] && got[1] && got[2]; }));
    for (const auto &r : got) {
        ASSERT_TRUE(r->ok());
        EXPECT_EQ(r->value(), 7);
    }
}
