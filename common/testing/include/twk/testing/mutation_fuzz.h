#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace twk::testing {

// A seeded mutation fuzzer for the parsers of untrusted input. It needs no compiler support:
// inputs are grown from real seeds by byte edits, splices and dictionary tokens, and each is
// handed to the target, which must neither crash (the sanitizer build turns memory faults into
// aborts) nor break the invariants it checks itself. Runs are repeatable from their seed.
struct FuzzBudget {
  std::uint64_t seed = 0x7477;
  std::uint64_t iterations = 20000;
  double seconds = 20;  // whichever of the two ends first
  std::size_t maxLength = 16 * 1024;
};

// The budget with TWK_FUZZ_SEED, TWK_FUZZ_ITERATIONS and TWK_FUZZ_SECONDS applied.
FuzzBudget fuzzBudgetFromEnvironment(FuzzBudget defaults = {});

struct FuzzRun {
  std::uint64_t inputs = 0;
  double seconds = 0;
};

// Every seed is tried as it is first. The target throws (or aborts) on a broken invariant; the
// input that did it is written to standard error, escaped, before the failure goes on.
FuzzRun fuzz(const std::vector<std::string>& seeds, const std::vector<std::string>& dictionary,
             const FuzzBudget& budget, const std::function<void(std::string_view)>& target);

// The main of a fuzz program: runs the target under the environment's budget and says what it
// did; exit status 0 when every input passed.
int fuzzMain(const char* name, const std::vector<std::string>& seeds,
             const std::vector<std::string>& dictionary,
             const std::function<void(std::string_view)>& target);

}  // namespace twk::testing
