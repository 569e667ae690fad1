// Measures the daemon's local WebSocket server with N concurrent clients:
// GET_CERT request/reply rate and latency, how long an agent event takes to
// reach every open connection, and the daemon's resident memory before,
// during and after many connections. Prints tables; judging them is up to you.
#include "bench_client.h"
#include "staged_daemon.h"
#include "twk/common/agent_contract.h"
#include "twk/common/daemon_contract.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <future>
#include <iostream>
#include <thread>

namespace twk::daemon::bench {
namespace {

using namespace std::chrono_literals;

// Must stay ascending: connectUpTo only adds clients, so the steps open 10, 90 and 900 more, and
// back() is taken as the largest count for the descriptor check and the memory table.
constexpr std::array<std::size_t, 3> kClientCounts{10, 100, 1000};
constexpr int kClientThreads = 4;
// Pipes, the FIFO, the log, the control connection and the like.
constexpr std::size_t kSpareDescriptors = 64;
constexpr auto kRequestPhase = 3s;
// Replies still in flight when a request phase ends.
constexpr auto kStragglerWait = 5s;
// Also the number of values behind the per-round figures. With five values the nearest-rank p99 is
// the maximum itself.
constexpr int kFanOutRounds = 5;
constexpr auto kConnectWait = 20s;
constexpr auto kRoundWait = 10s;
// Counted from the moment closing begins and not cut by the run budget, so connections get their
// closing handshake even after the budget is spent.
constexpr auto kCloseWait = 5s;
// From the daemon's start to the last round: with closing, the memory
// figures and stopping, the run ends well inside two minutes even when
// something hangs.
constexpr auto kRunBudget = 75s;
// Upgraded at once and closed together, as a flood of local clients would.
constexpr std::size_t kIdleBurst = 10000;
// With room for fewer sockets than this the burst is skipped and reported so.
constexpr std::size_t kSmallestBurst = 1000;
// After connections close the daemon waits a moment before it gives their
// memory back; read the figure once that is surely done.
constexpr auto kSettleWait = 5s;
// A burst socket's connect, send or read that takes longer is given up.
constexpr auto kSocketWait = 10s;
constexpr std::size_t kLogTailLines = 20;
constexpr char kTemplateId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

// In the unit of the values passed to summarize; the tables use microseconds.
struct Percentiles {
  double p50 = 0;
  double p99 = 0;
  double max = 0;
};

// Nearest rank, so every figure is a latency that was observed.
Percentiles summarize(std::vector<double> values) {
  Percentiles p;
  // No values give three zeros, and the clamp below may then rely on a size of at least one.
  if (values.empty()) return p;
  std::sort(values.begin(), values.end());
  auto rank = [&](double q) {
    // The rank counts from 1. With 50 values p50 is rank 25 (index 24), and p99 is 49.5 rounded up
    // to rank 50, the largest value.
    const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(i, 1, values.size()) - 1];
  };
  p.p50 = rank(0.50);
  p.p99 = rank(0.99);
  p.max = values.back();
  return p;
}

// Filled in two stages: connectUpTo sets `added` and `connectMs`, measureRequests the rest.
// `added` is what this step opened, so at N=100 it is 90.
struct RequestFigures {
  std::size_t clients = 0;
  std::size_t added = 0;
  double connectMs = 0;
  std::size_t replies = 0;
  double seconds = 0;
  Percentiles latencyUs;
};

// Daemon VmRSS in MiB.
struct MemoryFigures {
  double atStart = 0;
  double withClients = 0;
  double afterClients = 0;
  // The number of sockets aimed at, after the descriptor limit has been applied; zero means the
  // burst did not run.
  std::size_t burst = 0;
  // Sockets whose upgrade was answered with status 101, which may be fewer than `burst`.
  std::size_t burstUpgraded = 0;
  double withBurst = 0;
  double afterBurst = 0;
};

struct FanOutFigures {
  std::size_t clients = 0;
  int rounds = 0;
  // One latency per client and round, so 100 clients over 5 rounds give 500.
  std::size_t samples = 0;
  Percentiles latencyUs;
  // Per round, the arrival at the last of the N clients.
  Percentiles allReachedUs;
  // The connection that sent START and got its reply just before the event.
  Percentiles requesterUs;
};

// Has to run before the daemon is started, or the daemon would keep the old limit. A limit that
// stays too low is only a warning here; the run goes on.
void raiseFileLimit() {
  // 1000 clients need 1000 descriptors here and as many in the daemon, which
  // inherits the limit.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // A process may raise its soft limit as far as the hard one without extra rights, so nothing
  // beyond that is tried.
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::perror("daemon_bench: setrlimit");
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  // 1000 clients and 64 spare make 1064, so a limit of 1024 brings the warning.
  const auto needed = kClientCounts.back() + kSpareDescriptors;
  if (limit.rlim_cur < needed) {
    std::fprintf(stderr, "daemon_bench: warning: %llu descriptors allowed, %zu wanted\n",
                 static_cast<unsigned long long>(limit.rlim_cur), needed);
  }
}

std::string startFrame() {
  return nlohmann::json{{common::kCommandActionKey, common::kStartAction},
                        {common::kCommandPayloadKey,
                         {{common::kStartTemplateKey, kTemplateId},
                          {common::kStartAuthTokenKey, "t"},
                          {common::kStartDurationKey, 60}}}}
      .dump();
}

// The calling thread sets up each step and waits on futures, while kClientThreads threads run the
// coroutines in ioc_. The two sides meet through co_spawn, the futures, the armed counter and
// abort, so the calling thread does not touch a client's stream while steps run.
class Bench {
 public:
  // The work guard keeps ioc_.run() from returning whenever no client has anything pending, as
  // between two steps. The budget starts here, so starting the daemon uses part of it.
  Bench() : work_(net::make_work_guard(ioc_)), budgetEnd_(Clock::now() + kRunBudget) {}
  // Destroying a thread that is still joinable ends the program, so the threads are joined here if
  // run() has not done so.
  ~Bench() { shutDownClients(); }

  int run();

 private:
  bool connectControl(std::string& error);
  bool connectUpTo(std::size_t n, RequestFigures& figures, std::string& error);
  bool measureRequests(std::size_t n, RequestFigures& figures, std::string& error);
  bool measureFanOut(std::size_t n, FanOutFigures& figures, std::string& error);
  bool fanOutRound(std::size_t n, std::vector<double>& latenciesUs, double& allReachedUs,
                   double& requesterUs, std::string& error);
  void closeAll();
  void abortAll();
  void measureIdleBurst(MemoryFigures& memory);
  double settledResidentMiB() const;
  void shutDownClients();

  // A step that overran its deadline: its clients are dropped so nothing is
  // left running against a benchmark that gives up.
  template <typename T>
  bool waitAll(std::vector<std::future<T>>& futures, Clock::time_point deadline) {
    // The futures are awaited one after another against one common deadline, so the whole wait is
    // bounded by it and not by the number of futures.
    for (auto& f : futures) {
      if (f.wait_until(deadline) != std::future_status::ready) {
        abortAll();
        // abortAll only posts the closing, so the steps get a moment to end with an error. What
        // they return is not looked at.
        const auto grace = Clock::now() + 5s;
        for (auto& g : futures) g.wait_until(grace);
        return false;
      }
    }
    // Ready does not mean successful: the caller still has to get() each result and check its
    // error.
    return true;
  }

  // The staging folder, log included, is removed on exit: show its end now.
  std::string daemonLogTail() const {
    const auto tail = daemon_.logTail(kLogTailLines);
    return "last lines of the daemon's log:\n" +
           (tail.empty() ? std::string("  | (empty)\n") : tail);
  }

  // With 3 s of budget left, a 10 s wait ends after 3 s. Once the budget is spent the deadline
  // lies in the past, and only steps that are already done still pass.
  Clock::time_point within(Clock::duration d) const {
    return std::min(Clock::now() + d, budgetEnd_);
  }

  void printTables(const std::vector<RequestFigures>& requests,
                   const std::vector<FanOutFigures>& fanOuts, const MemoryFigures& memory) const;

  StagedDaemon daemon_;
  net::io_context ioc_;
  net::executor_work_guard<net::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
  // After ioc_, so the clients' sockets go before their context.
  std::vector<std::shared_ptr<BenchClient>> clients_;
  // Sends START, outside the N measured clients: the daemon's reply to it
  // leaves its connection just before the event does.
  std::shared_ptr<BenchClient> control_;
  Clock::time_point budgetEnd_;
  // Not reset between rounds or client counts, so a number is used once per run and a late event
  // from an earlier round cannot match.
  std::int64_t nextSeq_ = 1;
};

// Exit status 0 means all figures were taken and printed, 1 that the daemon did not start, 2 that
// a measurement failed. Tables come only after a full run, but clients and daemon are shut down
// after a failed one too.
int Bench::run() {
  std::string error;
  if (!daemon_.start(error)) {
    std::cerr << "daemon_bench: could not start the daemon: " << error << "\n" << daemonLogTail();
    return 1;
  }
  std::cerr << "daemon_bench: daemon listening on 127.0.0.1:" << daemon_.port() << "\n";
  MemoryFigures memory;
  // The baseline, so it is read before the first client connects.
  memory.atStart = daemon_.residentMiB();
  for (int i = 0; i < kClientThreads; ++i) threads_.emplace_back([this] { ioc_.run(); });

  std::vector<RequestFigures> requests;
  std::vector<FanOutFigures> fanOuts;
  bool ok = connectControl(error);
  for (const auto n : kClientCounts) {
    if (!ok) break;
    RequestFigures r;
    FanOutFigures f;
    std::cerr << "daemon_bench: N=" << n << "\n";
    // The order is needed: both measurements index the first n entries of clients_, which
    // connectUpTo provides. The first failure stops the chain and leaves its reason in `error`.
    ok = connectUpTo(n, r, error) && measureRequests(n, r, error) && measureFanOut(n, f, error);
    if (!ok) {
      error = "N=" + std::to_string(n) + ": " + error;
      break;
    }
    requests.push_back(r);
    fanOuts.push_back(f);
  }
  if (ok) memory.withClients = daemon_.residentMiB();
  // The closing handshakes need the io threads, so closeAll comes before shutDownClients stops
  // them.
  closeAll();
  shutDownClients();
  if (ok) {
    // Measured after the benchmark's own clients are gone, so the burst starts with their
    // descriptors free and the daemon's memory settled.
    memory.afterClients = settledResidentMiB();
    measureIdleBurst(memory);
  }
  daemon_.stop();
  if (!ok) {
    std::cerr << "daemon_bench: " << error << "\n" << daemonLogTail();
    return 2;
  }
  printTables(requests, fanOuts, memory);
  return 0;
}

double Bench::settledResidentMiB() const {
  std::this_thread::sleep_for(kSettleWait);
  return daemon_.residentMiB();
}

// Plain sockets, each sending its upgrade request and reading the answer
// only once all are open, then all closed at once.
void Bench::measureIdleBurst(MemoryFigures& memory) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // Checked before subtracting because the type is unsigned. A limit of 4096 leaves a burst of
  // 4032, a very high one is cut to 10000, and 1024 leaves 960, which is below the smallest burst.
  const auto room = limit.rlim_cur > kSpareDescriptors ? limit.rlim_cur - kSpareDescriptors : 0;
  memory.burst = std::min<std::size_t>(kIdleBurst, room);
  if (memory.burst < kSmallestBurst) {
    memory.burst = 0;
    return;
  }
  std::cerr << "daemon_bench: idle burst of " << memory.burst << "\n";
  // Written as raw bytes, so an idle socket costs this process no WebSocket state. One fixed key
  // serves all of them because only the status line of the answer is checked.
  static constexpr std::string_view kRequest =
      "GET /ws HTTP/1.1\r\nHost: localhost\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(daemon_.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On Linux the send timeout also bounds connect, so these two options cover all three blocking
  // calls.
  const timeval wait{std::chrono::duration_cast<std::chrono::seconds>(kSocketWait).count(), 0};
  std::vector<int> fds;
  fds.reserve(memory.burst);
  // The first failure ends the loop and the burst goes on with the sockets opened so far.
  // memory.burst keeps the intended number, so the table shows the shortfall.
  while (fds.size() < memory.burst) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    // A short send counts as a failure, since the daemon could not answer half a request.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(kRequest.size())) {
      ::close(fd);
      break;
    }
    fds.push_back(fd);
  }
  for (const int fd : fds) {
    char buf[512];
    const auto n = ::recv(fd, buf, sizeof(buf), 0);
    // The length test comes first so that the 12 characters compared were really received; it also
    // rejects the -1 of a timeout and the 0 of a closed connection.
    if (n > 12 && std::string_view(buf, 12) == "HTTP/1.1 101") ++memory.burstUpgraded;
  }
  // Read while the sockets are still open; closing them first would lose the figure.
  memory.withBurst = daemon_.residentMiB();
  for (const int fd : fds) ::close(fd);
  memory.afterBurst = settledResidentMiB();
}

bool Bench::connectControl(std::string& error) {
  const net::ip::tcp::endpoint endpoint(net::ip::address_v4::loopback(), daemon_.port());
  control_ = std::make_shared<BenchClient>(ioc_);
  // A vector for a single step, so that waitAll gives it the same deadline and abort handling as
  // the larger groups.
  std::vector<std::future<std::string>> pending;
  // co_spawn returns at once and the coroutine runs on an io thread; the future brings its error
  // text back to this thread.
  pending.push_back(
      net::co_spawn(control_->executor(), control_->connect(control_, endpoint), net::use_future));
  if (!waitAll(pending, within(kConnectWait))) {
    error = "control connection not made within " + std::to_string(kConnectWait.count()) + " s";
    return false;
  }
  error = pending.front().get();
  if (!error.empty()) error = "control connection: " + error;
  return error.empty();
}

// Raises the total to n instead of adding n: with 10 open and n = 100 it opens 90. Clients from
// earlier steps stay connected and are reused.
bool Bench::connectUpTo(std::size_t n, RequestFigures& figures, std::string& error) {
  const net::ip::tcp::endpoint endpoint(net::ip::address_v4::loopback(), daemon_.port());
  const auto begin = Clock::now();
  std::vector<std::future<std::string>> pending;
  while (clients_.size() < n) {
    auto c = std::make_shared<BenchClient>(ioc_);
    clients_.push_back(c);
    pending.push_back(net::co_spawn(c->executor(), c->connect(c, endpoint), net::use_future));
  }
  if (!waitAll(pending, within(kConnectWait))) {
    error = "clients not connected within " + std::to_string(kConnectWait.count()) + " s";
    return false;
  }
  // Taken once all the new connections are through their handshakes. They are opened concurrently,
  // so this is the time for the group, not a sum over clients.
  figures.connectMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  figures.added = pending.size();
  for (auto& f : pending) {
    const auto e = f.get();
    if (!e.empty()) {
      error = "client: " + e;
      return false;
    }
  }
  return true;
}

bool Bench::measureRequests(std::size_t n, RequestFigures& figures, std::string& error) {
  const auto begin = Clock::now();
  // One end time for all clients: those spawned a little later send for slightly less time but
  // stop together.
  const auto until = std::min(begin + kRequestPhase, budgetEnd_);
  std::vector<std::future<RequestRun>> runs;
  runs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto& c = clients_[i];
    runs.push_back(net::co_spawn(c->executor(), c->requestLoop(c, until), net::use_future));
  }
  if (!waitAll(runs, std::min(until + kStragglerWait, budgetEnd_))) {
    error = "GET_CERT replies stopped coming";
    return false;
  }
  // The time that really passed, including replies awaited after `until`, so the rate is not
  // overstated: 60,000 replies in 3.2 s are 18,750 per second.
  figures.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  figures.clients = n;
  std::vector<double> latencies;
  for (auto& f : runs) {
    auto run = f.get();
    if (!run.error.empty()) {
      error = "GET_CERT: " + run.error;
      return false;
    }
    // Pooled over all clients, so one with quick replies adds more samples and weighs more in the
    // percentiles.
    latencies.insert(latencies.end(), run.latenciesUs.begin(), run.latenciesUs.end());
  }
  // Read before the vector is moved into summarize; afterwards its size could no longer be relied
  // on.
  figures.replies = latencies.size();
  figures.latencyUs = summarize(std::move(latencies));
  return true;
}

bool Bench::measureFanOut(std::size_t n, FanOutFigures& figures, std::string& error) {
  std::vector<double> latencies;
  std::vector<double> allReached;
  std::vector<double> requester;
  for (int round = 0; round < kFanOutRounds; ++round) {
    // Fresh for each round, because fanOutRound only ever raises this value and an earlier maximum
    // would carry over.
    double last = 0;
    double control = 0;
    if (!fanOutRound(n, latencies, last, control, error)) return false;
    allReached.push_back(last);
    requester.push_back(control);
  }
  figures.clients = n;
  figures.rounds = kFanOutRounds;
  figures.samples = latencies.size();
  figures.latencyUs = summarize(std::move(latencies));
  figures.allReachedUs = summarize(std::move(allReached));
  figures.requesterUs = summarize(std::move(requester));
  return true;
}

// One round: START over the control connection, awaitEvent on all n + 1 connections, then a single
// event line into the FIFO. The START reply must be read before control_ begins awaitEvent, since
// both steps read the same stream. Latencies are appended to those of earlier rounds, while the
// two other figures belong to this round alone.
bool Bench::fanOutRound(std::size_t n, std::vector<double>& latenciesUs, double& allReachedUs,
                        double& requesterUs, std::string& error) {
  // Each START replaces the agent; the new one reports ready, then blocks
  // opening the FIFO until the benchmark writes the event into it.
  auto started = net::co_spawn(control_->executor(),
                               control_->command(control_, startFrame(), common::kStartAction),
                               net::use_future);
  std::vector<std::future<CommandReply>> startWait;
  startWait.push_back(std::move(started));
  if (!waitAll(startWait, within(kRoundWait))) {
    error = "no reply to START";
    return false;
  }
  const auto reply = startWait.front().get();
  // Two kinds of failure: `error` is set when the exchange itself broke, `success` is false when
  // the daemon answered but refused.
  if (!reply.error.empty() || !reply.success) {
    error = "START: " + (reply.error.empty() ? "failed: " + reply.message : reply.error);
    return false;
  }

  const auto seq = nextSeq_++;
  // Shared with the coroutines, because after a failure one of them may outlast this function and
  // a counter on the stack would be gone.
  auto armed = std::make_shared<std::atomic<std::size_t>>(0);
  std::vector<std::future<EventArrival>> arrivals;
  arrivals.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    auto& c = clients_[i];
    arrivals.push_back(net::co_spawn(c->executor(), c->awaitEvent(c, seq, armed), net::use_future));
  }
  // Added last, so the control connection sits at index n; the loop over the results relies on
  // that to keep it out of the clients' figures.
  arrivals.push_back(net::co_spawn(control_->executor(), control_->awaitEvent(control_, seq, armed),
                                   net::use_future));
  // Every client is reading before the event exists, so none is timed late.
  const auto armDeadline = within(kRoundWait);
  // Waits for n + 1 readers, for example 11 at N=10, since the control connection counts itself
  // too.
  while (armed->load() < arrivals.size() && Clock::now() < armDeadline) {
    std::this_thread::sleep_for(100us);
  }
  // A negative descriptor stands for either failure, readers not armed or FIFO not opened; the
  // counter tells them apart in the message below.
  const int fd = armed->load() < arrivals.size()
                     ? -1
                     : openFifoWhenRead(daemon_.agentStdoutFifo(), within(kRoundWait));
  if (fd < 0) {
    error = armed->load() < arrivals.size() ? "clients did not start reading in time"
                                            : "the agent never opened its output FIFO";
    // The readers wait for an event that will not come, so their connections are dropped and their
    // steps given time to end.
    abortAll();
    waitAll(arrivals, Clock::now() + 5s);
    return false;
  }
  // Taken after the FIFO is open, so waiting for the agent is left out, but before the line is
  // built, so building and writing it are part of the latency.
  const auto printed = Clock::now();
  // `seq` and `t` must be plain integers, as awaitEvent ignores an event in which either is not.
  const auto line = std::string(common::kEventLinePrefix) + R"({"actionType":"BENCH","seq":)" +
                    std::to_string(seq) + R"(,"t":)" +
                    std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       printed.time_since_epoch())
                                       .count()) +
                    "}\n";
  if (!writeAndClose(fd, line)) {
    error = "cannot write the event into the FIFO";
    return false;
  }
  if (!waitAll(arrivals, within(kRoundWait))) {
    error = "the event did not reach all " + std::to_string(n) + " clients";
    return false;
  }
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    const auto a = arrivals[i].get();
    if (!a.error.empty()) {
      error = "event: " + a.error;
      return false;
    }
    // Divided as floating point to keep the fraction: 1,500 ns becomes 1.5.
    const double us = static_cast<double>(a.latencyNs) / 1000.0;
    if (i == n) {
      requesterUs = us;
    } else {
      latenciesUs.push_back(us);
      // Ends as the slowest of the n clients, which is when the event had reached them all.
      allReachedUs = std::max(allReachedUs, us);
    }
  }
  return true;
}

// Asks for an orderly close on every connection at once. Close errors are ignored, and connections
// that do not finish in time are dropped by waitAll.
void Bench::closeAll() {
  std::vector<std::future<void>> closing;
  closing.reserve(clients_.size());
  for (auto& c : clients_)
    closing.push_back(net::co_spawn(c->executor(), c->close(c), net::use_future));
  if (control_) {
    closing.push_back(
        net::co_spawn(control_->executor(), control_->close(control_), net::use_future));
  }
  waitAll(closing, Clock::now() + kCloseWait);
}

// Returns before the sockets are closed, because abort only posts to each strand. Whoever needs
// the steps to have ended must still wait for them.
void Bench::abortAll() {
  for (auto& c : clients_) c->abort();
  if (control_) control_->abort();
}

// May be called twice: without threads it returns at once, so the destructor does nothing after a
// full run(). Clients are released only after the join, when no thread can still be using them.
void Bench::shutDownClients() {
  if (threads_.empty()) return;
  work_.reset();
  // Makes run() return even with operations pending, so a client that hangs cannot hold up the
  // join.
  ioc_.stop();
  for (auto& t : threads_) t.join();
  threads_.clear();
  clients_.clear();
  control_.reset();
}

void Bench::printTables(const std::vector<RequestFigures>& requests,
                        const std::vector<FanOutFigures>& fanOuts,
                        const MemoryFigures& memory) const {
  std::printf("Tarnwick daemon, local WebSocket server (ws://127.0.0.1:%u/ws)\n", daemon_.port());
  std::printf("clients: one io_context on %d threads, one Beast WebSocket each, TCP_NODELAY\n\n",
              kClientThreads);

  std::printf(
      "GET_CERT request/reply: each of N clients sends, awaits its reply, sends again;"
      " %.0f s per N\n",
      std::chrono::duration<double>(kRequestPhase).count());
  std::printf("%6s %6s %11s %9s %10s %8s %8s %8s\n", "N", "added", "connect ms", "replies",
              "replies/s", "p50 us", "p99 us", "max us");
  for (const auto& r : requests) {
    // The column widths repeat those of the header line above and have to change together with
    // them.
    std::printf("%6zu %6zu %11.1f %9zu %10.0f %8.0f %8.0f %8.0f\n", r.clients, r.added, r.connectMs,
                r.replies, static_cast<double>(r.replies) / r.seconds, r.latencyUs.p50,
                r.latencyUs.p99, r.latencyUs.max);
  }

  std::printf(
      "\nEvent fan-out: one agent event line, until its EVENT frame is read by each of N"
      " clients\n");
  std::printf("%6s %6s %8s %8s %8s %8s %11s %11s %11s %11s\n", "N", "rounds", "samples", "p50 us",
              "p99 us", "max us", "all-N p50", "all-N max", "START p50", "START max");
  for (const auto& f : fanOuts) {
    // The per-round columns show p50 and max only; over five rounds a p99 would repeat the max.
    std::printf("%6zu %6d %8zu %8.0f %8.0f %8.0f %11.0f %11.0f %11.0f %11.0f\n", f.clients,
                f.rounds, f.samples, f.latencyUs.p50, f.latencyUs.p99, f.latencyUs.max,
                f.allReachedUs.p50, f.allReachedUs.max, f.requesterUs.p50, f.requesterUs.max);
  }
  std::printf(
      "\nHow the event is timed: the daemon's environment sets FAKE_AGENT_STDOUT_FILE to a FIFO.\n"
      "A separate control connection sends START; the new fake agent reports ready (the START\n"
      "reply follows) and then blocks opening the FIFO. Once the N clients and the control\n"
      "connection are all reading, the benchmark takes t from the steady clock, writes\n"
      "'[ Agent ] Received: {\"actionType\":\"BENCH\",\"seq\":k,\"t\":t}' into the FIFO and closes "
      "it,\n"
      "and the agent copies it to its stdout at once. Each client subtracts t (the machine-wide\n"
      "monotonic clock) from the moment its read of the EVENT frame completed. Included: the "
      "agent\n"
      "waking on the FIFO and writing its pipe, the daemon's line parsing and fan-out, the N+1\n"
      "WebSocket writes, the benchmark's own scheduling. p50/p99/max are over all clients of all\n"
      "rounds; all-N is per round the latency of the last of the N clients. START p50/max is the\n"
      "control connection, which received the START reply shortly before the event (not in N).\n"
      "One event per START; each START replaces the agent; %d rounds per N. Figures in us.\n",
      kFanOutRounds);

  const auto settle = std::chrono::duration_cast<std::chrono::seconds>(kSettleWait).count();
  std::printf("\nDaemon resident memory (VmRSS, MiB)\n");
  std::printf("%-52s %8.1f\n", "at start", memory.atStart);
  // The extra one is the control connection, so the label reads 1001 for 1000 measured clients.
  std::printf(
      "%-52s %8.1f\n",
      ("with the " + std::to_string(kClientCounts.back() + 1) + " clients above open").c_str(),
      memory.withClients);
  const std::string afterClosing = std::to_string(settle) + " s after they closed";
  std::printf("%-52s %8.1f\n", afterClosing.c_str(), memory.afterClients);
  // Without a burst the remaining memory fields were never filled, so the table ends here instead
  // of printing zeros.
  if (memory.burst == 0) {
    std::printf("idle burst skipped: fewer than %zu descriptors to spare\n", kSmallestBurst);
    return;
  }
  std::printf("%-52s %8.1f\n",
              (std::to_string(memory.burstUpgraded) + " of " + std::to_string(memory.burst) +
               " idle connections upgraded, all open")
                  .c_str(),
              memory.withBurst);
  // Shares its label with the earlier row because both figures are read after the same settling
  // wait.
  std::printf("%-52s %8.1f\n", afterClosing.c_str(), memory.afterBurst);
}

}  // namespace
}  // namespace twk::daemon::bench

int main() {
  // A FIFO write to an agent that just died must not kill the benchmark.
  ::signal(SIGPIPE, SIG_IGN);
  // Comes before run() starts the daemon, so that the child process inherits the raised limit.
  twk::daemon::bench::raiseFileLimit();
  twk::daemon::bench::Bench bench;
  return bench.run();
}
