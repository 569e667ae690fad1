#include "async/async_value.h"

#include <gtest/gtest.h>

using namespace twk;

TEST(AsyncValue, Phases)
{
    auto loading = AsyncValue<int>::loading();
    EXPECT_TRUE(loading.isLoading());
    auto data = AsyncValue<int>::fromResult(Result<int>(5));
    ASSERT_TRUE(data.hasData());
    EXPECT_EQ(data.value(), 5);
    auto failed = AsyncValue<int>::fromResult(Result<int>(Error::program("boom")));
    ASSERT_TRUE(failed.hasError());
    EXPECT_EQ(failed.error().textForm(), QStringLiteral("Exception: boom"));
    EXPECT_EQ(Error::system("refused").textForm(), QStringLiteral("refused"));
}
