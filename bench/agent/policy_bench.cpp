// Figures for the agent's policy: reading the category table, building a session's policy and
// deciding a request, with today's lists and with generated ones of 100,000 entries. Not a
// test: it prints numbers and asserts nothing. No network.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "filter/policy.h"

namespace {

using Clock = std::chrono::steady_clock;
using twk::agent::CategoryTable;
using twk::agent::Policy;
using twk::agent::SessionTemplate;
using twk::agent::Verdict;

constexpr std::size_t kLargeList = 100'000;
// Both this count and kBatches are odd, so median() lands on a true middle value: index 3 of 7
// runs, index 150 of 301 batches.
constexpr int kLoadRuns = 7;
constexpr std::size_t kRequests = 1024;  // decided in one batch
constexpr int kBatches = 301;

// main deals the generated entries out to these in turn. reportRssGrowth looks for VIDEO in
// whichever table it reads, so that name has to stay in the list.
const char* const kCategories[] = {
    "SOCIAL_MEDIA",  "DOOMSCROLLING", "NEWS",      "VIDEO",     "GAMING", "SHOPPING", "GAMBLING",
    "ADULT_CONTENT", "MUSIC",         "PODCASTS",  "MESSAGING", "WORK",   "ACADEMIC", "SEARCH",
    "MAPS",          "TRANSLATION",   "REFERENCE", "BANKING",   "SIGN_IN"};
const char* const kSuffixes[] = {"com", "net", "org", "io", "de", "co.uk", "fr", "tv", "app"};
const char* const kPaths[] = {"/shorts", "/feed", "/watch", "/r/all", "/explore", "/live"};

// Names shaped like real ones: registrable domains in a few suffixes, some subdomains, a few
// entries with a path. Seeded, so every run reads the same list.
class Names {
 public:
  std::string host() {
    std::string h = "site" + std::to_string(below(1'000'000)) + "-" + word() + "." +
                    kSuffixes[below(std::size(kSuffixes))];
    // One host in eight gets a word in front, for example tube.site52-cdn.co.uk.
    if (below(8) == 0) h = word() + "." + h;
    return h;
  }
  // About one entry in thirty carries a path, as in site7-news.io/feed. requests() cuts it off
  // again where a bare host is needed.
  std::string entry() {
    std::string e = host();
    if (below(30) == 0) e += kPaths[below(std::size(kPaths))];
    return e;
  }
  // Two draws in three give the root path. The third gives a known path with a tail, such as
  // /feed/x, which lies below an entry's path instead of being equal to it.
  std::string path() {
    return below(3) ? "/" : std::string(kPaths[below(std::size(kPaths))]) + "/x";
  }
  // Uniform over 0 to n - 1. n must be at least 1, because 0 - 1 wraps to the largest std::size_t.
  // Each call advances the shared generator, so an added draw shifts the names drawn after it.
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

 private:
  std::string word() {
    static const char* const kWords[] = {"news", "cdn",    "media", "play", "shop", "daily",
                                         "m",    "static", "api",   "blog", "tube", "live"};
    return kWords[below(std::size(kWords))];
  }
  std::mt19937 rng_{42};
};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's order alone. The vector must not be empty. With an
// even count this gives the upper of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long residentKiB() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  // statm counts pages, and its second number is the resident part. With 4096-byte pages, 500
  // pages become 500 * 4 = 2000 KiB.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What reading the table adds to a fresh process's RSS: this program run again, so that
// nothing freed before the read can be reused by it. Reports on standard output.
int reportRssGrowth(const std::string& path) {
  const long before = residentKiB();
  const CategoryTable table = CategoryTable::load(path);
  // The table is still alive here, so its memory is counted in the second reading.
  std::printf("%ld\n", residentKiB() - before);
  // An exit code of 1 makes rssGrowthKiB discard the printed figure, so a table that came out
  // without VIDEO yields no number.
  return table.hasCategory("VIDEO") ? 0 : 1;
}

// Starts this program again with --rss-of, its standard output tied to a pipe, and parses the one
// number it prints. A failed pipe, empty output or a non-zero exit gives -1, which then shows up
// in the table as -1.0.
long rssGrowthKiB(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl("/proc/self/exe", "policy_bench", "--rss-of", path.c_str(), nullptr);
    // Reached only if execl fails. _exit skips the stdio flush, so text the parent had buffered
    // before the fork is not written a second time.
    _exit(127);
  }
  // The parent has to drop its own write end, or read() would wait forever on a child that ended
  // without printing.
  close(fds[1]);
  char text[32] = {};
  // One byte is held back so that the zero-filled buffer stays terminated for strtol.
  const ssize_t n = read(fds[0], text, sizeof text - 1);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::strtol(text, nullptr, 10);
}

double loadMs(const std::string& path) {
  std::vector<double> runs;
  for (int i = 0; i < kLoadRuns; ++i) {
    const auto start = Clock::now();
    const CategoryTable table = CategoryTable::load(path);
    // The time is taken before the table goes out of scope, so freeing it is not part of the
    // figure.
    runs.push_back(msSince(start));
  }
  return median(runs);
}

struct Request {
  std::string host;
  std::string path;
};

// Hosts from the list and beside it, as browsers name them.
std::vector<Request> requests(const std::vector<std::string>& listed, Names& names) {
  std::vector<Request> out;
  while (out.size() < kRequests) {
    std::string host;
    switch (names.below(4)) {
      case 0:
        host = names.host();
        break;  // not listed
      case 1:
        host = "www." + listed[names.below(listed.size())];
        break;
      default:
        host = listed[names.below(listed.size())];
        break;
    }
    host = host.substr(0, host.find('/'));
    out.push_back({host, names.path()});
  }
  return out;
}

// Median cost of one decision, over batches of them.
double decisionNs(const Policy& policy, const std::vector<Request>& sample) {
  std::vector<double> perDecision;
  std::size_t blocked = 0;
  for (int b = 0; b < kBatches; ++b) {
    const auto start = Clock::now();
    // Counting the blocked verdicts uses each result, so the compiler has no unused value to drop,
    // and it feeds the warning below.
    for (const auto& r : sample) blocked += policy.decide(r.host, r.path).verdict == Verdict::Block;
    // A whole batch is timed because one decision is tiny next to the cost of reading the clock. A
    // batch of 1024 that takes 0.512 ms gives 0.512 * 1e6 / 1024 = 500 ns.
    perDecision.push_back(msSince(start) * 1e6 / static_cast<double>(sample.size()));
  }
  if (blocked == 0) std::fprintf(stderr, "no request of the sample was blocked\n");
  return median(perDecision);
}

double buildMs(const SessionTemplate& tmpl, const CategoryTable& table) {
  std::vector<double> runs;
  for (int i = 0; i < kLoadRuns; ++i) {
    const auto start = Clock::now();
    const Policy p = Policy::fromTemplate(tmpl, table);
    runs.push_back(msSince(start));
  }
  return median(runs);
}

std::vector<std::string> shippedEntries(const std::string& path) {
  std::ifstream in(path);
  const auto doc = nlohmann::json::parse(in);
  std::vector<std::string> out;
  for (const auto& [name, value] : doc.at("categories").items()) {
    // A category is either a plain array of entries or an object that holds them under "entries".
    // Any object without that key makes at() throw.
    const auto& entries = value.is_array() ? value : value.at("entries");
    for (const auto& e : entries) out.push_back(e.get<std::string>());
  }
  return out;
}

void row(const char* figure, double small, double large, const char* unit) {
  std::printf("%-40s %14.1f %14.1f  %s\n", figure, small, large, unit);
}

}  // namespace

int main(int argc, char** argv) {
  // The child started by rssGrowthKiB leaves here, before any list is generated, so its memory
  // stays small until it reads the table.
  if (argc == 3 && std::string(argv[1]) == "--rss-of") return reportRssGrowth(argv[2]);
  const std::string shipped = TWK_AGENT_CATEGORIES;
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char dirTemplate[] = "/tmp/twk-policy-bench-XXXXXX";
  if (!mkdtemp(dirTemplate)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = dirTemplate;
  const std::string large = (dir / "categories-100k.json").string();

  Names names;
  std::vector<std::string> largeEntries;
  {
    nlohmann::json categories = nlohmann::json::object();
    for (std::size_t i = 0; i < kLargeList; ++i) {
      std::string e = names.entry();
      // The category index wraps, so entry 19 goes to the first category again and each gets 5263
      // or 5264 entries. The string is copied here because the next line moves it away.
      categories[kCategories[i % std::size(kCategories)]]["entries"].push_back(e);
      largeEntries.push_back(std::move(e));
    }
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before CategoryTable::load reads it.
    std::ofstream(large) << nlohmann::json{{"schema", "tarnwick-categories"},
                                           {"version", 2},
                                           {"revision", "bench"},
                                           {"categories", std::move(categories)}};
  }

  const CategoryTable shippedTable = CategoryTable::load(shipped);
  const CategoryTable largeTable = CategoryTable::load(large);
  // Samples come from the entries of the table they are run against, so that decisions meet listed
  // hosts as well as unlisted ones.
  const auto shippedSample = requests(shippedEntries(shipped), names);
  const auto largeSample = requests(largeEntries, names);

  SessionTemplate working;
  working.activityModes = {"WORKING"};
  SessionTemplate fewBlocks = working;
  SessionTemplate manyBlocks = working;
  for (std::size_t i = 0; i < 10; ++i) fewBlocks.hardBlockUrls.push_back(names.entry());
  for (std::size_t i = 0; i < kLargeList; ++i) manyBlocks.hardBlockUrls.push_back(names.entry());
  const auto fewSample = requests(fewBlocks.hardBlockUrls, names);
  const auto manySample = requests(manyBlocks.hardBlockUrls, names);

  std::printf("%-40s %14s %14s\n", "figure", "today's list", "100,000 list");
  row("category table read (ms, median)", loadMs(shipped), loadMs(large), "ms");
  row("RSS growth, table read (KiB)", static_cast<double>(rssGrowthKiB(shipped)),
      static_cast<double>(rssGrowthKiB(large)), "KiB");
  row("decision, category table (ns, median)",
      decisionNs(Policy::fromTemplate(working, shippedTable), shippedSample),
      decisionNs(Policy::fromTemplate(working, largeTable), largeSample), "ns");
  std::printf("%-40s %14s %14s\n", "", "10 blocks", "100,000 blocks");
  // Both columns use the shipped table, so they differ only in the number of always-block entries.
  row("policy built from template (ms, median)", buildMs(fewBlocks, shippedTable),
      buildMs(manyBlocks, shippedTable), "ms");
  row("decision, always-block list (ns, median)",
      decisionNs(Policy::fromTemplate(fewBlocks, shippedTable), fewSample),
      decisionNs(Policy::fromTemplate(manyBlocks, shippedTable), manySample), "ns");

  std::filesystem::remove_all(dir);
  return 0;
}
