#include "redirect/redirector.h"

#include "util/text.h"

#include "twk/common/log_text.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace twk::daemon {

using boost::system::error_code;
using common::CaptureMechanism;

namespace {

std::optional<long> positiveNumber(std::string_view text, long max) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0 || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::chrono::seconds> secondsVariable(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  if (const auto n = positiveNumber(v, 24 * 3600)) return std::chrono::seconds(*n);
  return std::nullopt;
}

}  // namespace

RedirectorSettings RedirectorSettings::fromEnvironment() {
  RedirectorSettings s;
  if (const char* v = std::getenv(common::kEnvNft); v && *v) s.nftProgram = v;
  s.agentPort =
      static_cast<std::uint16_t>(positiveNumber(common::agentTransparentPort(), 65535).value_or(0));
  if (const auto every = secondsVariable(common::kEnvRedirectRefreshSeconds))
    s.refreshEvery = *every;
  s.aliveFor = secondsVariable(common::kEnvRedirectTimeoutSeconds).value_or(s.aliveFor);
  return s;
}

Redirector::Redirector(net::io_context& ioc, std::shared_ptr<LoggerProtocol> logger,
                       std::shared_ptr<NftablesProtocol> nft, RedirectorSettings settings)
    : logger_(std::move(logger)),
      nft_(std::move(nft)),
      settings_(std::move(settings)),
      strand_(net::make_strand(ioc)),
      turns_(strand_) {
  rules_.agentPort = settings_.agentPort;
  rules_.aliveFor = settings_.aliveFor;
}

Awaitable<CaptureMechanism> Redirector::prepare(bool runsAsRoot) {
  co_return co_await net::co_spawn(strand_, doPrepare(runsAsRoot), net::use_awaitable);
}

Awaitable<bool> Redirector::redirect(std::optional<uid_t> user) {
  co_return co_await net::co_spawn(strand_, doRedirect(user), net::use_awaitable);
}

Awaitable<> Redirector::remove() {
  co_await net::co_spawn(strand_, doRemove(), net::use_awaitable);
}

Awaitable<> Redirector::shutdown() {
  co_await net::co_spawn(strand_, doShutdown(), net::use_awaitable);
}

Awaitable<bool> Redirector::apply(std::string script, std::string_view what) {
  const auto outcome = co_await nft_->apply(std::move(script));
  if (outcome.ok()) co_return true;
  std::string text(trim(outcome.errorText));
  if (!isValidUtf8(text)) text = "(no readable output)";
  const auto description = common::escapeForLog(text);
  logger_->logError("[Redirect] nft could not " + std::string(what) + " (exit status " +
                        std::to_string(outcome.status) + ")",
                    description);
  co_return false;
}

Awaitable<CaptureMechanism> Redirector::doPrepare(bool runsAsRoot) {
  co_await turns_.acquire();
  std::string why;
  if (!runsAsRoot) {
    why = "the daemon does not run as root";
  } else if (settings_.agentPort == 0) {
    why = std::string(common::kEnvAgentTransparentPort) + " is not a port";
  } else {
    // A table left by a daemon that was killed; its set lapses anyway.
    bool works = co_await apply(removeTableScript(), "remove an earlier table");
    // The table as a session has it, with nobody in its set, tells whether
    // the kernel takes every part of it.
    if (works) {
      works = co_await apply(redirectTableScript(rules_, std::nullopt), "install a probe table");
    }
    if (works) works = co_await apply(removeTableScript(), "remove the probe table");
    if (!works) why = "nftables did not take the table";
    available_ = works;
  }
  const auto mechanism = available_ ? CaptureMechanism::Redirector : CaptureMechanism::None;
  if (available_) {
    logger_->logInfo("[Redirect] Capture: redirector (nftables table inet " +
                     std::string(common::kRedirectTableName) + ", agent port " +
                     std::to_string(settings_.agentPort) + ")");
  } else {
    logger_->logInfo("[Redirect] Capture: none (" + why + ")");
  }
  if (!settings_.captureStatePath.empty() &&
      !common::writeCaptureState(settings_.captureStatePath, mechanism)) {
    logger_->logError("[Redirect] Could not write " + settings_.captureStatePath.string());
  }
  turns_.release();
  co_return mechanism;
}

Awaitable<bool> Redirector::doRedirect(std::optional<uid_t> user) {
  co_await turns_.acquire();
  bool ok = true;
  if (available_ && !user) {
    logger_->logError("[Redirect] The session's user is unknown: nothing to redirect");
    ok = false;
  } else if (available_) {
    ++generation_;
    mayBeInstalled_ = true;
    ok = co_await apply(redirectTableScript(rules_, *user), "install the redirect");
    if (ok) {
      refreshTimer_ = std::make_shared<net::steady_timer>(strand_);
      net::co_spawn(strand_, keepAlive(shared_from_this(), generation_, *user), net::detached);
    }
  }
  turns_.release();
  co_return ok;
}

Awaitable<> Redirector::doRemove() {
  co_await turns_.acquire();
  ++generation_;
  if (refreshTimer_) refreshTimer_->cancel();
  refreshTimer_.reset();
  if (available_ && mayBeInstalled_) {
    // Left in place when this fails: the set lapses without refreshes, and
    // the next end tries again.
    const bool removed = co_await apply(removeTableScript(), "remove the redirect");
    if (removed) mayBeInstalled_ = false;
  }
  turns_.release();
}

Awaitable<> Redirector::doShutdown() {
  co_await doRemove();
  if (!settings_.captureStatePath.empty()) {
    std::error_code ec;
    std::filesystem::remove(settings_.captureStatePath, ec);
  }
}

Awaitable<> Redirector::keepAlive([[maybe_unused]] std::shared_ptr<Redirector> self,
                                  std::uint64_t generation, uid_t user) {
  const auto timer = refreshTimer_;
  for (;;) {
    timer->expires_after(settings_.refreshEvery);
    error_code ec;
    co_await timer->async_wait(net::redirect_error(net::use_awaitable, ec));
    if (ec || generation != generation_) co_return;
    co_await turns_.acquire();
    // A removal may have come while this waited for its turn.
    if (generation == generation_)
      co_await apply(keepAliveScript(rules_, user), "refresh the redirect");
    turns_.release();
    if (generation != generation_) co_return;
  }
}

}  // namespace twk::daemon
