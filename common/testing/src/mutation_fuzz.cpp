#include "twk/testing/mutation_fuzz.h"

#include "twk/common/environment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

namespace twk::testing {

namespace {

std::uint64_t numberFrom(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 0);
  return (end && *end == '\0') ? v : fallback;
}

// Bytes a parser's edge cases turn on: bounds of signed and unsigned bytes, the delimiters of
// text formats, and NUL.
constexpr unsigned char kInteresting[] = {0x00, 0x01, 0x7f, 0x80, 0xff, 0xfe, '\r', '\n',
                                          ' ',  ':',  '"',  '{',  '}',  '[',  ']',  ',',
                                          '\\', '%',  '0',  '9',  '-',  '.',  '/',  ';'};

class Mutator {
 public:
  Mutator(std::uint64_t seed, const std::vector<std::string>& seeds,
          const std::vector<std::string>& dictionary, std::size_t maxLength)
      : rng_(seed), seeds_(seeds), dictionary_(dictionary), maxLength_(maxLength) {}

  std::string next() {
    std::string s = seeds_.empty() ? std::string() : seeds_[below(seeds_.size())];
    // Several edits at once reach states one edit at a time would not, e.g. a length and the
    // data it counts changed together.
    const std::size_t edits = 1 + below(8);
    for (std::size_t i = 0; i < edits; ++i) edit(s);
    if (s.size() > maxLength_) s.resize(maxLength_);
    return s;
  }

 private:
  std::size_t below(std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  std::size_t positionIn(const std::string& s) { return below(s.size() + 1); }

  void edit(std::string& s) {
    switch (below(9)) {
      case 0:  // flip a bit
        if (!s.empty()) s[below(s.size())] ^= static_cast<char>(1u << below(8));
        break;
      case 1:  // set an interesting byte
        if (!s.empty())
          s[below(s.size())] = static_cast<char>(kInteresting[below(sizeof kInteresting)]);
        break;
      case 2:  // insert random bytes
        s.insert(positionIn(s), std::string(1 + below(4), static_cast<char>(below(256))));
        break;
      case 3: {  // delete a run
        if (s.empty()) break;
        const std::size_t at = below(s.size());
        s.erase(at, 1 + below(std::min<std::size_t>(s.size() - at, 32)));
        break;
      }
      case 4: {  // repeat a run, which grows lists, nesting and repeated fields
        if (s.empty()) break;
        const std::size_t at = below(s.size());
        const std::string run = s.substr(at, 1 + below(std::min<std::size_t>(s.size() - at, 64)));
        const std::size_t times = 1 + below(16);
        std::string grown;
        for (std::size_t i = 0; i < times; ++i) grown += run;
        s.insert(positionIn(s), grown);
        break;
      }
      case 5:  // a dictionary token
        if (!dictionary_.empty()) s.insert(positionIn(s), dictionary_[below(dictionary_.size())]);
        break;
      case 6: {  // splice with another seed
        if (seeds_.empty()) break;
        const std::string& other = seeds_[below(seeds_.size())];
        s = s.substr(0, positionIn(s)) + other.substr(below(other.size() + 1));
        break;
      }
      case 7:  // cut short
        if (!s.empty()) s.resize(below(s.size()));
        break;
      default: {  // change a digit run into a boundary number
        static const char* const kNumbers[] = {"0",
                                               "-1",
                                               "4294967295",
                                               "4294967296",
                                               "9223372036854775807",
                                               "18446744073709551616",
                                               "1e308",
                                               "-0",
                                               "65536",
                                               "99999999999999999999"};
        const std::size_t at = s.find_first_of("0123456789", below(s.size() + 1));
        if (at == std::string::npos) break;
        const std::size_t end = s.find_first_not_of("0123456789", at);
        s.replace(at, (end == std::string::npos ? s.size() : end) - at,
                  kNumbers[below(std::size(kNumbers))]);
        break;
      }
    }
  }

  std::mt19937_64 rng_;
  const std::vector<std::string>& seeds_;
  const std::vector<std::string>& dictionary_;
  std::size_t maxLength_;
};

std::string escaped(std::string_view input) {
  std::string out;
  for (unsigned char c : input) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

FuzzBudget fuzzBudgetFromEnvironment(FuzzBudget defaults) {
  defaults.seed = numberFrom(common::kEnvFuzzSeed, defaults.seed);
  defaults.iterations = numberFrom(common::kEnvFuzzIterations, defaults.iterations);
  defaults.seconds = static_cast<double>(
      numberFrom(common::kEnvFuzzSeconds, static_cast<std::uint64_t>(defaults.seconds)));
  return defaults;
}

FuzzRun fuzz(const std::vector<std::string>& seeds, const std::vector<std::string>& dictionary,
             const FuzzBudget& budget, const std::function<void(std::string_view)>& target) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  FuzzRun run;
  const auto tryOne = [&](const std::string& input) {
    try {
      target(input);
    } catch (...) {
      std::fprintf(stderr, "fuzz: input %llu (seed %llu) broke the target: \"%s\"\n",
                   static_cast<unsigned long long>(run.inputs),
                   static_cast<unsigned long long>(budget.seed), escaped(input).c_str());
      throw;
    }
    ++run.inputs;
  };
  for (const std::string& s : seeds) tryOne(s);
  Mutator mutator(budget.seed, seeds, dictionary, budget.maxLength);
  while (run.inputs < budget.iterations && elapsed() < budget.seconds) tryOne(mutator.next());
  run.seconds = elapsed();
  return run;
}

int fuzzMain(const char* name, const std::vector<std::string>& seeds,
             const std::vector<std::string>& dictionary,
             const std::function<void(std::string_view)>& target) {
  const FuzzBudget budget = fuzzBudgetFromEnvironment();
  try {
    const FuzzRun run = fuzz(seeds, dictionary, budget, target);
    std::printf("%s: %llu inputs in %.1f s, seed %llu, none broke it\n", name,
                static_cast<unsigned long long>(run.inputs), run.seconds,
                static_cast<unsigned long long>(budget.seed));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: the target failed\n", name);
  }
  return 1;
}

}  // namespace twk::testing
