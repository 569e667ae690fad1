#include "twk/testing/mutation_fuzz.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace twk::testing {
namespace {

// Faults of the shapes the parsers' bugs take, each a few edits away from its seed: the fuzzer
// must reach every one within a modest budget, or its runs in CI would prove little.
TEST(MutationFuzz, ReachesFaultsAFewEditsFromTheSeeds) {
  struct Case {
    const char* what;
    std::string seed;
    std::vector<std::string> dictionary;
    std::function<bool(std::string_view)> faulty;
  };
  const std::vector<Case> cases = {
      {"a byte out of range",
       "GET / HTTP/1.1\r\n\r\n",
       {},
       [](std::string_view s) { return s.find('\xff') != std::string_view::npos; }},
      {"a cut-short input",
       "{\"a\":[1,2,3]}",
       {},
       [](std::string_view s) { return !s.empty() && s.size() < 4 && s[0] == '{'; }},
      {"a long repetition", "[1]", {}, [](std::string_view s) { return s.size() > 200; }},
      {"a token from the dictionary",
       "Host: a\r\n",
       {"Transfer-Encoding: "},
       [](std::string_view s) { return s.find("Transfer-Encoding: ") != std::string_view::npos; }},
      {"a boundary number",
       "{\"n\":15}",
       {},
       [](std::string_view s) { return s.find("4294967296") != std::string_view::npos; }},
  };
  for (const auto& c : cases) {
    FuzzBudget budget;
    budget.iterations = 200000;
    budget.seconds = 60;
    EXPECT_THROW(fuzz({c.seed}, c.dictionary, budget,
                      [&](std::string_view s) {
                        if (c.faulty(s)) throw std::logic_error(c.what);
                      }),
                 std::logic_error)
        << c.what;
  }
}

TEST(MutationFuzz, ARunIsRepeatableFromItsSeed) {
  const auto inputs = [](std::uint64_t seed) {
    std::vector<std::string> seen;
    FuzzBudget budget;
    budget.seed = seed;
    budget.iterations = 50;
    fuzz({"POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"}, {"chunked"}, budget,
         [&](std::string_view s) { seen.emplace_back(s); });
    return seen;
  };
  EXPECT_EQ(inputs(7), inputs(7));
  EXPECT_NE(inputs(7), inputs(8));
}

}  // namespace
}  // namespace twk::testing
