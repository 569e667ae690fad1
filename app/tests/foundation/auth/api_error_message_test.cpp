#include "auth/api_error_message.h"

#include <gtest/gtest.h>

using namespace twk;
using namespace twk::auth;

TEST(ErrorMessageFromBody, Table)
{
    struct Case {
        const char *body;
        std::optional<QString> expected;
    } cases[] = {
        {"", std::nullopt},
        {"   \n", std::nullopt},
        {R"({"message":"  Bad email  "})", "Bad email"},
        {R"({"error":"E","message":"M"})", "M"},
        {R"({"message":"","error":"E"})", "E"},
        {R"({"detail":"D","title":"T"})", "D"},
        {R"({"title":"T"})", "T"},
        {R"({"errors":["one","two"]})", "one\ntwo"},
        {R"({"errors":[{"message":"a"},{"field":"b"},3]})", "a\nb"},
        {R"({"other":{"deep":"x"}})", "x"},
        {R"({"code":42,"ok":false})", std::nullopt},
        {R"(["a",null,"b"])", "a\nb"},
        {R"("just text")", "just text"},
        {"42", std::nullopt},
        {"null", std::nullopt},
        {"Service down", "Service down"},
        {"<html><body>502</body></html>", std::nullopt},
        {"  <!DOCTYPE html>", std::nullopt},
        {"{broken", "{broken"},
        {R"({"password":"Too short","email":"Invalid"})", "Too short"},
        {R"({"zeta":null,"alpha":{"x":"A"}})", "A"},
        {R"({"message":"caf\u00e9 \"x\""})", "café \"x\""},
        {R"({"message":"a"} trailing)", R"({"message":"a"} trailing)"},
        {"[1,]", "[1,]"},
        {"-1.5e3", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorMessageFromBody(QString::fromUtf8(c.body)), c.expected) << c.body;
}

TEST(StripExceptionPrefix, Table)
{
    EXPECT_EQ(stripExceptionPrefix(Error::registration("Exception: kept")), QStringLiteral("Exception: kept"));
    EXPECT_EQ(stripExceptionPrefix(Error::program("Login failed: 401")), QStringLiteral("Login failed: 401"));
    EXPECT_EQ(stripExceptionPrefix(Error::system("  Connection refused ")), QStringLiteral("Connection refused"));
    EXPECT_EQ(stripExceptionPrefix(Error::system("Exception:   x")), QStringLiteral("x"));
}
