#include "proxy/h2/h1_bridge.h"

#include <string_view>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "twk/common/agent_contract.h"

#include "proxy/await_error.h"
#include "proxy/connection.h"
#include "proxy/http1_exchange.h"
#include "proxy/tls_stream.h"
#include "twk/common/text.h"

namespace twk::agent::h2 {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

namespace {

// The request's fields as h2 carries them: lower-case names, the authority and framing left
// to the pseudo-fields and DATA frames.
HeaderList requestFields(const http::fields& f) {
  HeaderList out;
  for (const auto& field : f) {
    const std::string name = common::asciiLower(field.name_string());
    if (name == "host" || name == "transfer-encoding") continue;
    out.emplace_back(name, std::string(field.value()));
  }
  return out;
}

BridgeOutcome retryElsewhere() { return BridgeOutcome{false, std::nullopt, true}; }

// An interim h2 head as HTTP/1.1 writes it. The reason is for the status line only; Beast
// names no 103.
http::response_header<> h1Head(const ResponseHead& head) {
  http::response_header<> h;
  h.version(11);
  h.result(head.status);
  const auto known = http::obsolete_reason(static_cast<http::status>(head.status));
  h.reason(head.status == 103 ? "Early Hints" : known == "<unknown-status>" ? "Interim" : known);
  for (const auto& [name, value] : head.fields) h.insert(name, value);
  return h;
}

}  // namespace

Failure failureFor(StreamError error, const std::string& host) {
  switch (error) {
    case StreamError::Timeout:
      return {http::status::gateway_timeout, "This site took too long to answer",
              host + " did not answer in time."};
    case StreamError::HeaderTooLarge:
      return {http::status::bad_gateway, "This site sent no valid answer",
              host + ": response header too large"};
    case StreamError::ConnectionLost:
      return {http::status::bad_gateway, "This site stopped answering",
              host + " closed the connection while the request was sent."};
    default:
      return {http::status::bad_gateway, "This site stopped answering",
              host + " reset the request."};
  }
}

bool isBodyless(http::verb method, unsigned status) {
  return method == http::verb::head || status == 204 || status == 304 || status < 200;
}

void noteFlow(ProxyContext& ctx, std::string_view method, const Destination& dest, unsigned status,
              unsigned short defaultPort) {
  if (ctx.options.flowDetail <= 0) return;
  ctx.events.info(std::string(method) + " " + dest.authority(defaultPort) +
                  std::string(pathOf(dest.target).substr(0, 200)) + " " + std::to_string(status));
}

void noteCut(ProxyContext& ctx, const std::string& host) {
  ctx.decisions.note(common::kVerdictCut, host, "the site's answer broke off");
}

template <class Client>
net::awaitable<BridgeOutcome> forwardOverH2(Client& client, Deadline& clientDeadline,
                                            beast::flat_buffer& clientBuffer,
                                            http::request_parser<http::buffer_body>& parser,
                                            const Destination& dest, const ClientRequest& request,
                                            ClientSession& session, ProxyContext& ctx) {
  auto& req = parser.get();
  const bool hasBody = !parser.is_done();
  const std::string authority = req.find(http::field::host) != req.end()
                                    ? std::string(req[http::field::host])
                                    : dest.authority(443);
  auto exchange = session.submit(std::string(req.method_string()), authority, dest.target,
                                 requestFields(req), hasBody);
  if (!exchange) co_return retryElsewhere();

  ClientBodySource<Client> source(client, clientDeadline, clientBuffer, parser, ctx.bodyTimeout);
  if (request.expectContinue && !co_await source.sendContinue()) co_return BridgeOutcome{};

  bool clientKeep = request.keepAlive;
  std::optional<RelayBuffer> chunk;
  while (!source.done()) {
    if (!chunk) chunk.emplace();
    if (!co_await source.read(chunk->room())) {
      exchange->cancel();
      if (source.error().category() != make_error_code(http::error::need_more).category())
        co_return BridgeOutcome{};
      co_return BridgeOutcome{false,
                              Failure{http::status::bad_request, "This request could not be read",
                                      "Malformed request body."},
                              false};
    }
    if (!co_await exchange->write(source.piece(), source.done(), kIoTimeout)) {
      // The upstream stopped taking the body; it may still have answered (say, 413).
      clientKeep = false;
      break;
    }
  }

  // The upstream's answer has a time-out of its own, which may be longer than the client's.
  clientDeadline.disarm();
  ClientResponseSink<Client> sink(client, clientDeadline, request.version >= 11);
  StreamError headError = StreamError::None;
  while (headError == StreamError::None && !exchange->headArrived()) {
    headError = co_await exchange->readHead(ctx.responseTimeout);
    while (auto interim = exchange->nextInterim()) {
      // The client's expectation was answered by us already.
      if (interim->status == 100) continue;
      if (!co_await sink.interim(h1Head(*interim))) co_return BridgeOutcome{};
    }
  }
  if (headError == StreamError::Refused && !hasBody) co_return retryElsewhere();
  if (headError != StreamError::None) {
    exchange->cancel();
    // Only this request failed: a client whose request was read whole may send the next.
    co_return BridgeOutcome{clientKeep, failureFor(headError, dest.host), false};
  }

  const ResponseHead& head = exchange->head();
  const bool bodyless = isBodyless(req.method(), head.status);
  http::response<http::buffer_body> res{static_cast<http::status>(head.status),
                                        request.version < 11 ? 10u : 11u};
  for (const auto& [name, value] : head.fields) res.insert(name, value);
  stripHopByHop(res, false);
  res.erase(http::field::transfer_encoding);
  if (!bodyless && res.find(http::field::content_length) == res.end()) {
    // No length: HTTP/1.1 gets chunks, an HTTP/1.0 client our close.
    if (request.version < 11) {
      clientKeep = false;
    } else {
      res.chunked(true);
    }
  }
  res.keep_alive(clientKeep);

  sink.head(res, !bodyless);
  if (bodyless && !co_await sink.body({}, true)) co_return BridgeOutcome{};
  std::string data;
  for (bool done = bodyless; !done;) {
    const StreamError bodyError = co_await exchange->readBody(data, done, ctx.streamIdleTimeout);
    // Headers are already out: all that is left is to cut the client off.
    if (bodyError != StreamError::None) {
      noteCut(ctx, dest.host);
      co_return BridgeOutcome{};
    }
    if (!co_await sink.body(data, done)) co_return BridgeOutcome{};
    exchange->release(data.size());
    data.clear();
  }

  noteFlow(ctx, req.method_string(), dest, head.status);
  co_return BridgeOutcome{clientKeep, std::nullopt, false};
}

template net::awaitable<BridgeOutcome> forwardOverH2(TlsStream<beast::tcp_stream>&, Deadline&,
                                                     beast::flat_buffer&,
                                                     http::request_parser<http::buffer_body>&,
                                                     const Destination&, const ClientRequest&,
                                                     ClientSession&, ProxyContext&);
template net::awaitable<BridgeOutcome> forwardOverH2(TlsStream<UnixStream>&, Deadline&,
                                                     beast::flat_buffer&,
                                                     http::request_parser<http::buffer_body>&,
                                                     const Destination&, const ClientRequest&,
                                                     ClientSession&, ProxyContext&);

}  // namespace twk::agent::h2
