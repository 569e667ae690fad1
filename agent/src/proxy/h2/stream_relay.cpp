#include "proxy/h2/stream_relay.h"

#include <chrono>
#include <span>
#include <string>

#include <nghttp2/nghttp2.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "proxy/await_error.h"
#include "proxy/http1_exchange.h"
#include "twk/common/text.h"

namespace twk::agent::h2 {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

namespace {

// How long, and for how many bytes, the head of an answer given before the upload was whole
// waits for its body.
constexpr std::chrono::milliseconds kEarlyAnswerWait{100};
constexpr std::size_t kEarlyAnswerHold = 64 * 1024;

std::string authorityOf(const RequestHead& head, const Destination& dest) {
  return head.authority.empty() ? dest.authority(443) : head.authority;
}

// HTTP/1.1 takes several cookie fields as one, joined by "; " (RFC 9113 section 8.2.3).
http::request<http::buffer_body> h1Request(const RequestHead& head, const Destination& dest) {
  http::request<http::buffer_body> req;
  req.method_string(head.method);
  req.target(dest.target);
  req.version(11);
  std::string cookies;
  for (const auto& [name, value] : head.fields) {
    if (name == "cookie") {
      cookies += (cookies.empty() ? "" : "; ") + value;
    } else {
      req.insert(name, value);
    }
  }
  if (!cookies.empty()) req.set(http::field::cookie, cookies);
  stripHopByHop(req, false);
  req.erase(http::field::transfer_encoding);
  // Answered by us (relayToH1): an HTTP/1.1 site is sent the body at once.
  req.erase(http::field::expect);
  req.set(http::field::host, authorityOf(head, dest));
  if (head.hasBody && req.find(http::field::content_length) == req.end()) req.chunked(true);
  return req;
}

// A browser stream's request body, as an HTTP/1.1 exchange takes it.
class StreamBodySource {
 public:
  StreamBodySource(ServerStream& stream, std::chrono::milliseconds timeout)
      : stream_(stream), done_(!stream.request().hasBody), timeout_(timeout) {}

  bool done() const { return done_; }

  // The stream keeps the bytes; the room is not needed.
  net::awaitable<bool> read([[maybe_unused]] std::span<char> room) {
    co_return co_await stream_.readBody(data_, done_, timeout_);
  }
  std::string_view piece() const { return data_; }

  void consumed(std::size_t n) {
    stream_.consume(n);
    data_.clear();
  }

 private:
  ServerStream& stream_;
  std::string data_;
  bool done_;
  std::chrono::milliseconds timeout_;
};

// A browser stream as the sink of an HTTP/1.1 exchange's response.
class StreamResponseSink {
 public:
  explicit StreamResponseSink(ServerStream& stream) : stream_(stream) {}

  // Passed on as it comes; a browser that cannot take it any more is the final answer's to find.
  net::awaitable<bool> interim(const http::response_header<>& head) {
    http::response_header<> h1 = head;
    stripHopByHop(h1, false);
    HeaderList fields;
    for (const auto& f : h1)
      fields.emplace_back(common::asciiLower(f.name_string()), std::string(f.value()));
    stream_.interim(h1.result_int(), fields);
    co_return true;
  }

  bool head(http::response<http::buffer_body>& res, bool hasBody) {
    hasBody_ = hasBody;
    HeaderList fields;
    for (const auto& f : res)
      fields.emplace_back(common::asciiLower(f.name_string()), std::string(f.value()));
    return stream_.respond(res.result_int(), fields, hasBody);
  }

  // A response without a body ended with its head.
  net::awaitable<bool> body(std::string_view piece, bool last) {
    if (!hasBody_) co_return true;
    co_return co_await stream_.writeBody(piece, last, kIoTimeout);
  }

 private:
  ServerStream& stream_;
  bool hasBody_ = false;
};

}  // namespace

net::awaitable<RelayOutcome> relayToH2(ServerStream& stream, ClientSession& session,
                                       const Destination& dest, ProxyContext& ctx) {
  const RequestHead& head = stream.request();
  // Reset while its upstream was being found: nothing goes out for it.
  if (stream.gone()) co_return RelayOutcome{};
  auto exchange =
      session.submit(head.method, authorityOf(head, dest), dest.target, head.fields, head.hasBody);
  if (!exchange) co_return RelayOutcome{std::nullopt, true};
  ServerStream::CancelGuard guard(stream, [&exchange] { exchange->cancel(); });
  // Interim answers reach the browser as they come, also while its body is awaited: a 100 to
  // its "Expect: 100-continue" is what lets it send one. A final answer ends that wait.
  exchange->onHead([&stream, &ex = *exchange] {
    while (auto interim = ex.nextInterim()) stream.interim(interim->status, interim->fields);
    if (ex.headArrived()) stream.interruptBodyWait();
  });

  std::string data;
  bool done = !head.hasBody;
  while (!done && !exchange->headArrived()) {
    // A browser that went away leaves the exchange to be reset as it goes.
    if (!co_await stream.readBody(data, done, ctx.bodyTimeout)) co_return RelayOutcome{};
    if (data.empty() && !done) continue;  // the site answered first
    // The upstream stopped taking the body; it may still have answered (say, 413).
    if (!co_await exchange->write(data, done, kIoTimeout)) break;
    stream.consume(data.size());
  }

  StreamError headError = StreamError::None;
  while (headError == StreamError::None && !exchange->headArrived())
    headError = co_await exchange->readHead(ctx.responseTimeout);
  if (headError == StreamError::Refused && !head.hasBody)
    co_return RelayOutcome{std::nullopt, true};
  if (headError != StreamError::None) {
    exchange->cancel();
    co_return RelayOutcome{failureFor(headError, dest.host), false};
  }
  const bool answeredEarly = !done;
  const ResponseHead& res = exchange->head();
  const bool bodyless = isBodyless(http::string_to_verb(head.method), res.status);
  done = bodyless;
  // The site answered before it had the whole upload. A browser stops uploading once it sees
  // the head and ends its stream short of its length, which nghttp2 meets with a reset that
  // would cut the answer off: the head waits a moment to go out with the answer's bytes.
  std::string held;
  if (answeredEarly && !done) {
    const auto until = std::chrono::steady_clock::now() + kEarlyAnswerWait;
    while (!done && held.size() < kEarlyAnswerHold) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      // A failure shows in the loop below, once the head is out.
      if (left.count() <= 0 || co_await exchange->readBody(data, done, left) != StreamError::None)
        break;
      held += data;
    }
  }
  if (!stream.respond(res.status, res.fields, !bodyless)) co_return RelayOutcome{};
  if (!held.empty() || (done && !bodyless)) {
    const std::size_t n = held.size();
    if (!co_await stream.writeBody(std::move(held), done, kIoTimeout)) co_return RelayOutcome{};
    exchange->release(n);
  }
  // Bytes that are there already and room for them go on without a wait's coroutine frames.
  while (!done) {
    StreamError error = StreamError::None;
    if (exchange->bodyReady()) {
      error = exchange->takeBody(data, done);
    } else {
      error = co_await exchange->readBody(data, done, ctx.streamIdleTimeout);
    }
    if (error != StreamError::None) {
      // The head is out: the browser learns of the failure by a reset.
      stream.reset(NGHTTP2_INTERNAL_ERROR);
      noteCut(ctx, dest.host);
      co_return RelayOutcome{};
    }
    const std::size_t n = data.size();
    if (stream.hasResponseRoom()) {
      stream.queueBody(std::move(data), done);
    } else {
      const bool written = co_await stream.writeBody(std::move(data), done, kIoTimeout);
      if (!written) co_return RelayOutcome{};
    }
    exchange->release(n);
  }
  noteFlow(ctx, head.method, dest, res.status);
  co_return RelayOutcome{};
}

net::awaitable<RelayOutcome> relayToH1(ServerStream& stream, UpstreamSlot<TlsUpstream>& upstream,
                                       const Destination& dest, ProxyContext& ctx) {
  const RequestHead& head = stream.request();
  if (stream.gone()) co_return RelayOutcome{};
  auto req = h1Request(head, dest);
  Http1Exchange<TlsUpstream> exchange(upstream, dest, ctx);
  // The browser's expectation is answered here, the request being on its way; the site
  // answers what it answers once it has the body.
  if (head.hasBody && common::asciiLower(fieldOf(head, "expect")) == "100-continue")
    stream.interim(100, {});
  StreamBodySource source(stream, ctx.bodyTimeout);
  StreamResponseSink sink(stream);
  const bool sent = co_await exchange.sendRequest(req, source);
  // A site may refuse an upload (404, 413) without reading it: that answer is the browser's.
  const bool early = !sent && exchange.uploadCut() && co_await exchange.readEarlyAnswer(sink);
  if (!sent && !early) co_return RelayOutcome{exchange.failure()};
  if (!early && !co_await exchange.readFinalHead(sink, false))
    co_return RelayOutcome{exchange.failure()};
  auto& res = exchange.response();
  stripHopByHop(res, false);
  res.erase(http::field::transfer_encoding);
  if (!co_await exchange.relayResponse(sink)) {
    // The head is out: the browser learns of the failure by a reset.
    if (exchange.bodyFailed()) {
      stream.reset(NGHTTP2_INTERNAL_ERROR);
      noteCut(ctx, dest.host);
    }
    co_return RelayOutcome{};
  }
  noteFlow(ctx, head.method, dest, res.result_int());
  exchange.finish();
  co_return RelayOutcome{};
}

}  // namespace twk::agent::h2
