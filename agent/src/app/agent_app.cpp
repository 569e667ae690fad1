#include "app/agent_app.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "twk/common/log_text.h"

#include "app/settings.h"
#include "twk/common/agent_contract.h"
#include "twk/common/daemon_locations.h"
#include "cert/root_ca.h"
#include "cli/options.h"
#include "events/event_writer.h"
#include "filter/session_starter.h"
#include "ipc/daemon_ipc.h"
#include "proxy/h2/server_session.h"
#include "proxy/proxy_server.h"
#include "proxy/transparent/transparent_listener.h"

namespace twk::agent {

namespace net = boost::asio;

namespace {

constexpr unsigned kMaxThreads = 64;
// How long a stopping agent waits for its h2 connections to have said GOAWAY.
constexpr auto kGoAwayTime = std::chrono::milliseconds(500);

// How a session-mode agent ends: status 0 after a shutdown line for a stop (the daemon's line,
// its hang-up, a signal), status 1 without one when the session could not start.
struct Ending {
  int status = 0;
  std::string reason;
};

// The first end wins.
class EndLatch {
 public:
  void end(Ending ending) {
    std::lock_guard lock(mutex_);
    endLocked(std::move(ending));
  }

  // Runs step unless the agent is already ending; an end asked for meanwhile waits until step
  // returns, so a stop never falls between the start's event line and the ready line. A step
  // that returns an Ending ends the agent itself.
  template <class Step>
  void unlessEnded(Step& step) {
    std::lock_guard lock(mutex_);
    if (ending_) return;
    if (std::optional<Ending> ending = step()) endLocked(std::move(*ending));
  }

  Ending wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return ending_.has_value(); });
    return *ending_;
  }

 private:
  void endLocked(Ending ending) {
    if (ending_) return;
    ending_ = std::move(ending);
    cv_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<Ending> ending_;
};

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

// Blocked before any thread starts, so every thread inherits the mask and only the waiter
// below receives them.
void blockStopSignals() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void watchSignals(EndLatch& latch) {
  std::thread([&latch] {
    sigset_t set = stopSignals();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    latch.end({0, sig == SIGTERM ? "SIGTERM" : "signal"});
  }).detach();
}

// Sets the soft descriptor limit as high as allowed and returns it. The hard limit can be
// unlimited, which the kernel refuses as a soft value; smaller steps are tried then.
rlim_t raiseDescriptorLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  for (rlim_t wanted : {lim.rlim_max, rlim_t{1} << 20, rlim_t{1} << 16, rlim_t{1} << 14}) {
    if (wanted <= lim.rlim_cur || wanted > lim.rlim_max) continue;
    rlimit raised = lim;
    raised.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return wanted;
  }
  return lim.rlim_cur;
}

// One line on standard error. Text from outside (a peer's reply, a file, an exception that
// quotes either) is escaped so it can neither end the line nor fake another.
void complain(std::string_view what, std::string_view outside = {}) {
  std::string line = "agent: ";
  line.append(what);
  if (!outside.empty()) line.append(": ").append(common::escapeForLog(outside));
  line.push_back('\n');
  ssize_t ignored = ::write(2, line.data(), line.size());
  (void)ignored;
}

int runCertificateMode(const Options& options) {
  try {
    loadOrCreateRootCa(options.confdir);
  } catch (const std::exception& e) {
    complain("cannot create the root certificate", e.what());
    return 1;
  }
  // The daemon ends us once it sees the file.
  EndLatch latch;
  watchSignals(latch);
  latch.wait();
  return 0;
}

// Writes the START_SESSION outcome and, only for a success and only after that line, the
// ready line: the daemon answers START on ready, so by then the outcome is out. A failed
// start ends the agent with status 1.
void reportStart(const StartOutcome& outcome, ProxyContext& ctx, DaemonIpc& ipc, EndLatch& latch) {
  auto report = [&]() -> std::optional<Ending> {
    if (!outcome.ok) {
      complain("session start failed", outcome.detail);
      ctx.events.startSessionError(outcome.code, outcome.message);
      return Ending{1, ""};
    }
    ctx.policy.set(outcome.policy);
    ctx.events.startSessionSuccess();
    ipc.send({{common::kIpcTypeKey, common::kIpcReady}});
    return std::nullopt;
  };
  latch.unlessEnded(report);
}

// Everything it refers to lives until the program ends with _Exit.
net::awaitable<void> startSession(const Settings& settings, std::shared_ptr<ProxyContext> ctx,
                                  const CategoryTable& categories, DaemonIpc& ipc,
                                  EndLatch& latch) {
  StartOutcome outcome = co_await startFocusSession(settings, *ctx, categories);
  reportStart(outcome, *ctx, ipc, latch);
}

// Hands the decisions noted since the last turn to the daemon, for as long as the agent runs.
net::awaitable<void> flushDecisions(std::shared_ptr<ProxyContext> ctx) {
  net::steady_timer timer(co_await net::this_coro::executor);
  for (;;) {
    timer.expires_after(DecisionLog::kFlushInterval);
    boost::system::error_code ec;
    co_await timer.async_wait(net::redirect_error(net::use_awaitable, ec));
    if (ec) co_return;
    ctx->decisions.flush();
  }
}

int runSessionMode(const Options& options) {
  const Settings settings = Settings::fromEnvironment();
  EventWriter events(1);
  const rlim_t descriptors = raiseDescriptorLimit();

  RootCa root;
  try {
    root = loadOrCreateRootCa(options.confdir);
  } catch (const std::exception& e) {
    complain("cannot load the root certificate", e.what());
    events.startSessionError("ROOT_CA_UNAVAILABLE",
                             "The focus filter's certificate could not be loaded.");
    return 1;
  }

  CategoryTable categories;
  const std::string categoriesPath =
      settings.categoriesFile.empty() ? defaultCategoriesFile().string() : settings.categoriesFile;
  try {
    categories = CategoryTable::load(categoriesPath);
  } catch (const std::exception& e) {
    complain("cannot load categories", e.what());
    events.startSessionError("CATEGORIES_UNAVAILABLE",
                             "The focus filter's site list is missing. Please reinstall Tarnwick.");
    return 1;
  }

  // Memory goes back in bulk when connections end (see connectionEnded).
  HeapRelease::configureAllocator();
  const unsigned threads =
      settings.engineThreads > 0
          ? static_cast<unsigned>(std::min<long>(settings.engineThreads, kMaxThreads))
          : std::min(EnginePool::threadsFor(EnginePool::usableCores()), kMaxThreads);
  EnginePool pool(threads);
  auto ctx = std::make_shared<ProxyContext>(options, settings, root, events);
  ctx->maxConnections = std::min(ctx->maxConnections, connectionCapFor(descriptors));
  std::vector<net::any_io_executor> engines;
  for (std::size_t i = 0; i < pool.size(); ++i) engines.push_back(pool.at(i).get_executor());
  ctx->heap.attach(std::move(engines));
  ProxyServer server(pool, ctx);
  transparent::TransparentListener transparentListener(pool, ctx);
  auto closeListeners = [&] {
    server.close();
    transparentListener.close();
  };
  const std::filesystem::path ipcPath = settings.ipcSocketPath;
  const std::filesystem::path capturePath =
      ipcPath.parent_path().empty() ? std::filesystem::path(common::kCaptureSocketName)
                                    : ipcPath.parent_path() / common::kCaptureSocketName;
  try {
    unsigned short port =
        server.listenTcp("127.0.0.1", static_cast<unsigned short>(options.listenPort));
    server.listenUnix(capturePath);
    const unsigned short transparentPort =
        transparent::parseTransparentPort(settings.transparentPort);
    transparentListener.listen(transparentPort, {port});
    events.info("proxy listening on 127.0.0.1:" + std::to_string(port) + " and " +
                capturePath.string() + ", transparent on port " + std::to_string(transparentPort));
  } catch (const std::exception& e) {
    complain("cannot listen", e.what());
    events.startSessionError("LISTEN_FAILED", "The focus filter could not start on this computer.");
    closeListeners();
    return 1;
  }

  pool.start();

  EndLatch latch;
  watchSignals(latch);
  // Connected before the session start, so a stop or the daemon hanging up ends us while the
  // template is still being fetched.
  DaemonIpc ipc;
  try {
    ipc.connect(settings.ipcSocketPath);
  } catch (const std::exception& e) {
    complain("cannot reach the daemon", e.what());
    closeListeners();
    std::_Exit(1);
  }
  ipc.startReading([&latch](const std::string& reason) {
    latch.end({0, reason == "stop" ? "stop requested" : "daemon closed the connection"});
  });

  auto onStartDone = [ctx, &ipc, &latch](std::exception_ptr e) {
    if (!e) return;
    // startFocusSession does not throw; should it all the same, the start has failed.
    StartOutcome outcome;
    outcome.code = "SESSION_START_FAILED";
    outcome.message = "The focus session could not be started. Please try again in a moment.";
    outcome.detail = "unexpected error";
    reportStart(outcome, *ctx, ipc, latch);
  };
  net::co_spawn(pool.at(0), startSession(settings, ctx, categories, ipc, latch), onStartDone);
  net::co_spawn(pool.at(0), flushDecisions(ctx), net::detached);

  const Ending ending = latch.wait();
  if (ending.status == 0)
    ipc.send({{common::kIpcTypeKey, common::kIpcShutdown}, {"reason", ending.reason}});
  closeListeners();
  // Open connections are not drained: the daemon allows 3 s and traffic returns to its
  // normal path as soon as we are gone. h2 browsers are told so with GOAWAY, which takes a
  // moment to go out.
  for (std::size_t i = 0; i < pool.size(); ++i)
    net::post(pool.at(i), [] { h2::ServerSession::goAwayAll(); });
  const auto goAwayDeadline = std::chrono::steady_clock::now() + kGoAwayTime;
  while (h2::ServerSession::openConnections() > 0 &&
         std::chrono::steady_clock::now() < goAwayDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ctx->decisions.flush();
  std::_Exit(ending.status);
}

}  // namespace

int runAgent(const std::vector<std::string>& args) {
  Options options;
  try {
    options = parseOptions(args);
  } catch (const OptionError& e) {
    complain("bad command line", e.what());
    return 2;
  }
  blockStopSignals();
  return options.mode == Mode::Certificate ? runCertificateMode(options) : runSessionMode(options);
}

}  // namespace twk::agent
