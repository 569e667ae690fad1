#pragma once

#include "logging/logger.h"
#include "redirect/nftables.h"
#include "redirect/redirect_rules.h"
#include "util/asio.h"
#include "util/turns.h"

#include "twk/common/capture_contract.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace twk::daemon {

struct RedirectorSettings {
  // TWK_NFT: the nft program, a path or a name on PATH.
  std::string nftProgram = common::kDefaultNft;
  // The agent's transparent port (twk/common/capture_contract.h); 0 when the
  // setting is no port, and then nothing is redirected.
  std::uint16_t agentPort = 0;
  // TWK_REDIRECT_REFRESH_SECONDS and TWK_REDIRECT_TIMEOUT_SECONDS: the user's
  // element is renewed this often and lapses this long after the last renewal.
  std::chrono::milliseconds refreshEvery =
      std::chrono::seconds(common::kDefaultRedirectRefreshSeconds);
  std::chrono::seconds aliveFor{common::kDefaultRedirectTimeoutSeconds};
  // Where the daemon says what it can do; empty: nowhere.
  std::filesystem::path captureStatePath;

  static RedirectorSettings fromEnvironment();
};

// The daemon's nftables table, which sends the session user's web traffic to
// the agent's transparent listener while an agent serves it. Its work runs
// on its own strand, one operation at a time in arrival order, so a removal
// asked for after an installation always comes after it.
class Redirector final : public std::enable_shared_from_this<Redirector> {
 public:
  Redirector(net::io_context& ioc, std::shared_ptr<LoggerProtocol> logger,
             std::shared_ptr<NftablesProtocol> nft, RedirectorSettings settings);

  // At the daemon's start: removes a table a killed daemon left, tries
  // whether nftables takes ours, logs the outcome and writes the capture
  // record. A daemon that is not root redirects nothing.
  Awaitable<common::CaptureMechanism> prepare(bool runsAsRoot);

  // Sends `user`'s new web connections to the agent until remove(). True at
  // once where this daemon does not redirect (the desktop proxy is the
  // host's business then); false when it does and could not.
  Awaitable<bool> redirect(std::optional<uid_t> user);
  // Gives the web back; nothing to do when nothing is redirected.
  Awaitable<> remove();
  // The daemon's end: remove(), and the capture record goes with it.
  Awaitable<> shutdown();

 private:
  Awaitable<common::CaptureMechanism> doPrepare(bool runsAsRoot);
  Awaitable<bool> doRedirect(std::optional<uid_t> user);
  Awaitable<> doRemove();
  Awaitable<> doShutdown();
  Awaitable<> keepAlive(std::shared_ptr<Redirector> self, std::uint64_t generation, uid_t user);
  // Applies a script; a failure is logged with what nft said.
  Awaitable<bool> apply(std::string script, std::string_view what);

  std::shared_ptr<LoggerProtocol> logger_;
  std::shared_ptr<NftablesProtocol> nft_;
  RedirectorSettings settings_;
  RedirectRules rules_;
  Strand strand_;
  Turns turns_;
  bool available_ = false;
  // Set from an installation until a removal succeeded.
  bool mayBeInstalled_ = false;
  std::uint64_t generation_ = 0;  // one per installation; ends its refreshes
  std::shared_ptr<net::steady_timer> refreshTimer_;
};

}  // namespace twk::daemon
