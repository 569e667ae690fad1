#include "redirect/nftables.h"

#include "launcher/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace twk::daemon {

using boost::system::error_code;

namespace {

NftOutcome cannotRun(std::string why) { return NftOutcome{127, std::move(why)}; }

}  // namespace

Awaitable<NftOutcome> NftProgram::apply(std::string script) {
  if (script.size() > kMaxScriptBytes) co_return cannotRun("script too long");
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) co_return cannotRun(std::strerror(errno));
  // Non-blocking: a script the pipe cannot take fails here instead of
  // blocking a thread.
  ::fcntl(input[1], F_SETFL, O_NONBLOCK);
  const auto written = ::write(input[1], script.data(), script.size());
  ::close(input[1]);
  if (written != static_cast<ssize_t>(script.size())) {
    ::close(input[0]);
    co_return cannotRun("script did not fit the pipe");
  }

  SpawnOptions options;
  options.executable = program_;
  options.arguments = {"-f", "-"};
  options.environment = currentEnvironment();
  options.searchPath = true;
  options.stdinFrom = input[0];
  options.stdoutTo = ChildOutput::null();
  options.stderrTo = ChildOutput::pipe();
  int out = -1, err = -1;
  std::error_code spawnEc;
  auto child = ChildProcess::spawn(options, out, err, spawnEc);
  ::close(input[0]);
  if (!child) co_return cannotRun(program_ + ": " + spawnEc.message());

  auto executor = co_await net::this_coro::executor;
  net::steady_timer limit(executor, kTimeLimit);
  // Shared: an expiry already queued still runs after cancel().
  auto timedOut = std::make_shared<std::atomic<bool>>(false);
  limit.async_wait([child, timedOut](const error_code& ec) {
    if (ec) return;
    *timedOut = true;
    child->kill(SIGKILL);
  });

  // Standard error to its end; past the limit it is read and dropped, so nft
  // never blocks on a full pipe.
  net::posix::stream_descriptor errors(executor, err);
  std::string text;
  std::array<char, 1024> chunk;
  for (;;) {
    error_code ec;
    const auto n = co_await errors.async_read_some(net::buffer(chunk),
                                                   net::redirect_error(net::use_awaitable, ec));
    if (ec) break;
    text.append(chunk.data(), std::min(n, kMaxNftErrorBytes - text.size()));
  }
  // The pipe closes as nft exits; the exit status follows at once.
  std::optional<int> status;
  while (!(status = child->exitStatus())) co_await pause(std::chrono::milliseconds(2));
  limit.cancel();
  if (*timedOut) text = "no answer within " + std::to_string(kTimeLimit.count()) + " s";
  co_return NftOutcome{*status, std::move(text)};
}

}  // namespace twk::daemon
