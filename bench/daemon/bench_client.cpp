/*
 * Runs one WebSocket connection to the daemon as coroutines on the connection's own strand. After
 * connect has opened and upgraded it, the connection can time request and reply pairs, send one
 * command or wait for one numbered event. These steps read through readFrame into one reused
 * buffer and skip well-formed frames whose action is not the awaited one. Two steps at once would
 * compete for that buffer and the socket, so they must follow one another. abort is the exception:
 * it posts its work to the strand and may interrupt a step.
 */
#include "bench_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "twk/common/daemon_contract.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace twk::daemon::bench {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;
using nlohmann::json;

namespace {

// Keeps error texts short, since an undecodable frame may be as long as kMaxFrameBytes.
constexpr std::size_t kQuotedFrameChars = 120;

struct Frame {
  std::string action;
  bool success = false;
  std::string message;
};

// Gives nullopt unless the text is a JSON object with a string action. A missing or wrongly typed
// success flag or message keeps its default, so a reply without the flag counts as failed.
std::optional<Frame> decodeFrame(std::string_view text) {
  const auto j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto action = j.find(common::kReplyActionKey);
  if (action == j.end() || !action->is_string()) return std::nullopt;
  Frame f;
  f.action = action->get<std::string>();
  if (const auto s = j.find(common::kReplySuccessKey); s != j.end() && s->is_boolean())
    f.success = s->get<bool>();
  if (const auto m = j.find(common::kReplyMessageKey); m != j.end() && m->is_string()) {
    f.message = m->get<std::string>();
  }
  return f;
}

std::string undecodable(std::string_view text) {
  return "undecodable frame: " + std::string(text.substr(0, kQuotedFrameChars));
}

// Cuts to whole microseconds, so 1,999 ns becomes 1. The 32 bits hold about 71 minutes.
std::uint32_t micros(Clock::duration d) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

}  // namespace

// The strand keeps this client's handlers from overlapping even when several threads run the
// io_context.
BenchClient::BenchClient(net::io_context& ioc) : ws_(net::make_strand(ioc)) {}

// `self` looks idle but lives in the coroutine frame, which keeps the client alive until the step
// ends even if the caller drops its pointer. The other steps taking it rely on the same.
Awaitable<std::string> BenchClient::connect([[maybe_unused]] std::shared_ptr<BenchClient> self,
                                            net::ip::tcp::endpoint endpoint) {
  auto& tcp = beast::get_lowest_layer(ws_);
  tcp.expires_after(kConnectTimeout);
  error_code ec;
  co_await tcp.async_connect(endpoint, net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return "connect: " + ec.message();
  // The connect deadline would otherwise stay armed and cut the open connection later.
  tcp.expires_never();
  // Our side's Nagle delay is not the daemon's latency.
  tcp.socket().set_option(net::ip::tcp::no_delay(true), ec);
  // The suggested client settings limit the handshake but not idle time, so a client may stay
  // quiet between steps.
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  ws_.read_message_max(kMaxFrameBytes);
  ws_.text(true);
  // No Origin header: the daemon refuses upgrades that carry one.
  host_ = endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
  co_await ws_.async_handshake(host_, "/ws", net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return "handshake: " + ec.message();
  co_return std::string();
}

Awaitable<RequestRun> BenchClient::requestLoop([[maybe_unused]] std::shared_ptr<BenchClient> self,
                                               Clock::time_point until) {
  RequestRun run;
  const std::string getCert = json{
      {common::kCommandActionKey, common::kGetCertAction},
      {common::kCommandPayloadKey,
       json::object()}}.dump();
  // The time is checked only between exchanges: a request sent just before `until` still waits for
  // its reply and is counted.
  while (Clock::now() < until) {
    const auto sent = Clock::now();
    error_code ec;
    co_await ws_.async_write(net::buffer(getCert), net::redirect_error(net::use_awaitable, ec));
    if (ec) {
      run.error = "write: " + ec.message();
      co_return run;
    }
    for (;;) {
      const error_code readEc = co_await readFrame();
      if (readEc) {
        run.error = "read: " + readEc.message();
        co_return run;
      }
      const auto frame = decodeFrame(frameText());
      if (!frame) {
        run.error = undecodable(frameText());
        co_return run;
      }
      if (frame->action != common::kGetCertAction) continue;  // an agent event, not our reply
      if (!frame->success) {
        run.error = "GET_CERT failed: " + frame->message;
        co_return run;
      }
      break;
    }
    run.latenciesUs.push_back(micros(Clock::now() - sent));
  }
  ackNow();
  co_return run;
}

// `frame` is taken by value because net::buffer only refers to its bytes, which must outlive the
// suspended write.
Awaitable<CommandReply> BenchClient::command([[maybe_unused]] std::shared_ptr<BenchClient> self,
                                             std::string frame, std::string action) {
  CommandReply reply;
  error_code ec;
  co_await ws_.async_write(net::buffer(frame), net::redirect_error(net::use_awaitable, ec));
  if (ec) {
    reply.error = "write: " + ec.message();
    co_return reply;
  }
  for (;;) {
    const error_code readEc = co_await readFrame();
    if (readEc) {
      reply.error = "read: " + readEc.message();
      co_return reply;
    }
    const auto decoded = decodeFrame(frameText());
    if (!decoded) {
      reply.error = undecodable(frameText());
      co_return reply;
    }
    if (decoded->action != action) continue;
    // A refused command is not an `error`: that stays empty and `success` is false, so callers
    // check both.
    reply.success = decoded->success;
    reply.message = decoded->message;
    co_return reply;
  }
}

Awaitable<EventArrival> BenchClient::awaitEvent([[maybe_unused]] std::shared_ptr<BenchClient> self,
                                                std::int64_t seq,
                                                std::shared_ptr<std::atomic<std::size_t>> armed) {
  EventArrival arrival;
  armed->fetch_add(1);
  for (;;) {
    const error_code readEc = co_await readFrame();
    // Taken before any parsing, which is the benchmark's cost, not the daemon's.
    const auto arrived = Clock::now();
    if (readEc) {
      arrival.error = "read: " + readEc.message();
      co_return arrival;
    }
    const auto frame = decodeFrame(frameText());
    if (!frame) {
      arrival.error = undecodable(frameText());
      co_return arrival;
    }
    if (frame->action != common::kEventAction) continue;
    // The event is JSON text inside the frame's message, hence a second parse. Text that does not
    // parse to an object is skipped, not reported.
    const auto event = json::parse(frame->message, nullptr, false);
    if (!event.is_object()) continue;
    const auto s = event.find("seq");
    const auto t = event.find("t");
    if (s == event.end() || t == event.end() || !s->is_number_integer() ||
        !t->is_number_integer() || s->get<std::int64_t>() != seq) {
      continue;  // an older round's event or someone else's
    }
    // Both times come from the same steady clock, so they can be subtracted: printed at 5,000,000
    // ns and arrived at 5,250,000 ns gives 250,000.
    const auto printed = Clock::time_point(std::chrono::nanoseconds(t->get<std::int64_t>()));
    arrival.latencyNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(arrived - printed).count();
    co_return arrival;
  }
}

Awaitable<> BenchClient::close([[maybe_unused]] std::shared_ptr<BenchClient> self) {
  error_code ec;
  co_await ws_.async_close(websocket::close_code::normal,
                           net::redirect_error(net::use_awaitable, ec));
}

// Posted because the stream may not be touched from another thread while a step uses it. The
// captured pointer keeps the client alive until the handler runs.
void BenchClient::abort() {
  net::post(ws_.get_executor(),
            [self = shared_from_this()] { beast::get_lowest_layer(self->ws_).close(); });
}

void BenchClient::ackNow() {
  // Our delayed ACK of the last reply would hold the daemon's next small
  // frame behind Nagle for up to 40 ms; setting TCP_QUICKACK sends it now.
  const int on = 1;
  ::setsockopt(beast::get_lowest_layer(ws_).socket().native_handle(), IPPROTO_TCP, TCP_QUICKACK,
               &on, sizeof(on));
}

// Empties the buffer first, since async_read appends and the last frame would otherwise precede
// the new one. Views from frameText end here.
Awaitable<error_code> BenchClient::readFrame() {
  buffer_.consume(buffer_.size());
  error_code ec;
  co_await ws_.async_read(buffer_, net::redirect_error(net::use_awaitable, ec));
  co_return ec;
}

// A view into buffer_, valid until the next readFrame; a flat buffer is contiguous, so one pointer
// and a size cover the frame.
std::string_view BenchClient::frameText() const {
  const auto data = buffer_.cdata();
  return {static_cast<const char*>(data.data()), data.size()};
}

}  // namespace twk::daemon::bench
