/*
 * Checks that nft scripts are handed to a program and that its status and error text come back as
 * an NftOutcome. The first tests put small shell scripts in nft's place, so that arguments, input,
 * exit status and output size are under the test's control. The last one runs the real nft in a
 * private network namespace and takes the redirect table through its life: refused refresh, probe,
 * install, refresh, replacement, failed replacement and removal.
 */
#include "redirect/nftables.h"

#include "redirect/redirect_rules.h"
#include "support/private_network.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace twk::daemon {
namespace {

namespace fs = std::filesystem;

// Runs on the calling thread, so nft starts in that thread's network namespace.
NftOutcome applyHere(NftablesProtocol& nft, std::string script) {
  net::io_context ioc;
  // The coroutine runs only inside ioc.run() on this same thread, so get() has to come after it;
  // called earlier it would wait forever. get() also rethrows what the coroutine threw.
  auto outcome = net::co_spawn(ioc, nft.apply(std::move(script)), net::use_future);
  ioc.run();
  return outcome.get();
}

fs::path standIn(const fs::path& dir, const std::string& name, const std::string& body) {
  const auto path = dir / name;
  test::writeFile(path, "#!/bin/sh\n" + body);
  // Without the execute bits the script could not be started as a program.
  fs::permissions(path, fs::perms(0755));
  return path;
}

TEST(NftProgram, HandsTheScriptOnStandardInputAndReportsWhatNftSaid) {
  test::TempDir dir;
  const auto d = dir.path().string();
  const struct {
    const char* what;
    std::string body;
    int status;
    std::string errorText;
  } cases[] = {
      {"taken", "echo \"$@\" > " + d + "/args; cat > " + d + "/got\n", 0, ""},
      {"refused", "cat >/dev/null; echo 'Error: No such file or directory' >&2; exit 1\n", 1,
       "Error: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NftProgram nft(standIn(dir.path(), "nft", c.body).string());
    const auto outcome = applyHere(nft, "add table inet t\n");
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.ok(), c.status == 0);
    EXPECT_EQ(outcome.errorText, c.errorText);
  }
  EXPECT_EQ(test::readFile(dir.path() / "args"), "-f -\n");
  EXPECT_EQ(test::readFile(dir.path() / "got"), "add table inet t\n");
}

TEST(NftProgram, FindsItsProgramOnPathAndSaysWhenThereIsNone) {
  test::TempDir dir;
  standIn(dir.path(), "twk-test-nft", "cat >/dev/null\n");
  test::ScopedEnv env;
  env.set("PATH", dir.path().string() + ":" + std::getenv("PATH"));
  NftProgram onPath("twk-test-nft");
  EXPECT_TRUE(applyHere(onPath, "x").ok());

  NftProgram missing((dir.path() / "no-such-nft").string());
  const auto outcome = applyHere(missing, "x");
  EXPECT_EQ(outcome.status, 127);
  EXPECT_NE(outcome.errorText.find("no-such-nft"), std::string::npos) << outcome.errorText;
}

TEST(NftProgram, LongErrorsAndScriptsAreBounded) {
  test::TempDir dir;
  NftProgram chatty(standIn(dir.path(), "nft",
                            "cat >/dev/null; head -c 200000 /dev/zero | tr '\\0' x >&2; exit 3\n")
                        .string());
  const auto outcome = applyHere(chatty, "x");
  EXPECT_EQ(outcome.status, 3) << "nft was never blocked by a full pipe";
  EXPECT_EQ(outcome.errorText, std::string(kMaxNftErrorBytes, 'x'));

  const auto ran = dir.path() / "ran";
  NftProgram recording(standIn(dir.path(), "nft2", "touch " + ran.string() + "\n").string());
  // One byte over the limit gives 127, the same status as a program that cannot be found.
  EXPECT_EQ(applyHere(recording, std::string(NftProgram::kMaxScriptBytes + 1, '#')).status, 127);
  EXPECT_FALSE(fs::exists(ran)) << "too long a script is not started";
}

// The real nft in a network namespace of the test's own.
TEST(NftProgram, RealNftReplacesRefreshesAndRemovesTheTableWhole) {
  if (const auto why = test::PrivateNetwork::unavailable(); !why.empty()) GTEST_SKIP() << why;
  test::PrivateNetwork network;
  ASSERT_TRUE(network.ready());
  NftProgram nft(test::findProgram("nft"));
  // Listing the table gives a status other than 0 when it does not exist, which is how the test
  // sees that it is absent.
  const auto table = [] {
    return test::runProgram({test::findProgram("nft"), "list", "table", "inet", "twk_redirect"});
  };
  RedirectRules rules;
  rules.agentPort = 8081;

  EXPECT_TRUE(applyHere(nft, removeTableScript()).ok()) << "removing no table is fine";
  const auto lateRefresh = applyHere(nft, keepAliveScript(rules, 4242));
  EXPECT_FALSE(lateRefresh.ok()) << "a refresh never makes a table";
  EXPECT_NE(lateRefresh.errorText.find("Error"), std::string::npos) << lateRefresh.errorText;
  EXPECT_NE(table().status, 0);

  ASSERT_TRUE(applyHere(nft, redirectTableScript(rules, std::nullopt)).ok()) << "the probe";
  // This goes over the table that the probe without a user has just made.
  const auto installed = applyHere(nft, redirectTableScript(rules, 4242));
  ASSERT_TRUE(installed.ok()) << installed.errorText;
  auto listing = table().out;
  // An nftables element with a timeout vanishes by itself when its time is up unless it is
  // refreshed, so the listing must show the 30 seconds beside the user.
  for (const char* part : {"4242 timeout 30s", "redirect to :8081", "udp dport 443 reject",
                           "meta mark 0x00007477 return", "ip6 daddr ::1 return"}) {
    EXPECT_NE(listing.find(part), std::string::npos) << part << "\n" << listing;
  }
  EXPECT_TRUE(applyHere(nft, keepAliveScript(rules, 4242)).ok());

  ASSERT_TRUE(applyHere(nft, redirectTableScript(rules, 4343)).ok())
      << "an existing table replaced";
  // A replacement that fails halfway leaves the old table as it was.
  const auto broken =
      redirectTableScript(rules, 5000) + "table inet twk_redirect { chain x { nonsense } }\n";
  // The script begins with a valid replacement for 5000, but nft applies a file as one
  // transaction, so the error at its end keeps that part out too.
  EXPECT_FALSE(applyHere(nft, broken).ok());
  listing = table().out;
  EXPECT_NE(listing.find("4343 timeout"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("5000"), std::string::npos) << listing;

  EXPECT_TRUE(applyHere(nft, removeTableScript()).ok());
  EXPECT_NE(table().status, 0) << "gone";
}

}  // namespace
}  // namespace twk::daemon
