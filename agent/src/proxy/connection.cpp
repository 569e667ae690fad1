#include "proxy/connection.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "filter/block_page.h"
#include "twk/common/agent_contract.h"
#include "twk/common/text.h"
#include "filter/idna.h"
#include "proxy/await_error.h"
#include "proxy/h2/h1_bridge.h"
#include "proxy/h2/server_session.h"
#include "proxy/h2/stream_relay.h"
#include "proxy/deadline.h"
#include "proxy/http1_exchange.h"
#include "proxy/http_message.h"
#include "proxy/upstream_slot.h"
#include "proxy/tls_stream.h"
#include "net/upstream_mark.h"

namespace twk::agent {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

using TlsUpstream = TlsStream<beast::tcp_stream>;
using UpstreamFailure = h2::Failure;

// An idle connection keeps no room for bodies: the next read starts small again.
void releaseIdleBuffer(beast::flat_buffer& buffer) {
  if (buffer.size() == 0) buffer.shrink_to_fit();
}

template <class Stream>
net::awaitable<bool> writeLocalResponse(Stream& s, Deadline& deadline, http::status status,
                                        std::string_view contentType, std::string body,
                                        bool keepAlive) {
  http::response<http::string_body> res{status, 11};
  res.set(http::field::server, "Tarnwick");
  res.set(http::field::content_type, contentType);
  res.set(http::field::cache_control, "no-store");
  res.body() = std::move(body);
  res.keep_alive(keepAlive);
  res.prepare_payload();
  error_code ec;
  deadline.expiresAfter(kIoTimeout);
  co_await http::async_write(s, res, onError(ec));
  co_return !ec && keepAlive;
}

template <class Stream>
net::awaitable<bool> writeErrorPage(Stream& s, Deadline& deadline, http::status status,
                                    std::string_view title, std::string_view detail) {
  co_return co_await writeLocalResponse(s, deadline, status, "text/html; charset=utf-8",
                                        renderErrorPage(title, detail), false);
}

// Copies bytes one way until end of stream or error; the error tells whether it ended cleanly.
template <class From, class To>
net::awaitable<error_code> pump(From& from, Deadline& fromDeadline, To& to, Deadline& toDeadline) {
  RelayBuffer data;
  error_code ec;
  for (;;) {
    fromDeadline.expiresAfter(kTunnelIdleTimeout);
    std::size_t n =
        co_await from.async_read_some(net::buffer(data.data(), data.size()), onError(ec));
    if (ec) co_return ec;
    toDeadline.expiresAfter(kTunnelIdleTimeout);
    co_await net::async_write(to, net::buffer(data.data(), n), onError(ec));
    if (ec) co_return ec;
  }
}

template <class From, class To>
void endDirection(From& from, To& to, const error_code& ec) {
  // A plain peer's clean end is passed on as a half-close so the other side can finish; TLS
  // or errors end the whole tunnel.
  if (ec == net::error::eof && isPlain<To>()) {
    error_code ignored;
    beast::get_lowest_layer(to).socket().shutdown(net::socket_base::shutdown_send, ignored);
  } else {
    closeStream(from);
    closeStream(to);
  }
}

template <class A, class B>
net::awaitable<void> pumpAndSignal(A& from, Deadline& fromDeadline, B& to, Deadline& toDeadline,
                                   bool& finished, net::steady_timer& waiter) {
  error_code ec = co_await pump(from, fromDeadline, to, toDeadline);
  endDirection(from, to, ec);
  finished = true;
  waiter.cancel();
}

// Relays both directions until both have ended. The second direction runs as a coroutine of
// its own on the same context; this frame waits for it because it owns both streams.
template <class A, class B>
net::awaitable<void> tunnel(A& a, Deadline& aDeadline, B& b, Deadline& bDeadline) {
  auto exec = co_await net::this_coro::executor;
  net::steady_timer waiter(exec, net::steady_timer::time_point::max());
  bool otherFinished = false;
  net::co_spawn(exec, pumpAndSignal(b, bDeadline, a, aDeadline, otherFinished, waiter),
                net::detached);
  error_code ec = co_await pump(a, aDeadline, b, bDeadline);
  endDirection(a, b, ec);
  while (!otherFinished) {
    error_code wait;
    co_await waiter.async_wait(onError(wait));
  }
}

net::awaitable<std::optional<UpstreamFailure>> connectTcp(beast::tcp_stream& stream,
                                                          const Destination& d, ProxyContext& ctx) {
  std::vector<tcp::endpoint> endpoints;
  std::optional<UpstreamFailure> failure;
  try {
    if (d.address.empty()) {
      endpoints = co_await ctx.resolver.resolve(d.host, d.port);
    } else {
      endpoints.emplace_back(net::ip::make_address(d.address), d.port);
    }
  } catch (const boost::system::system_error& e) {
    failure = UpstreamFailure{http::status::bad_gateway, "This site could not be found",
                              "The name " + d.host + " could not be resolved."};
  }
  if (failure) co_return failure;
  // Connects are rare next to reads and writes: they keep Beast's own timer.
  const error_code ec =
      co_await connectMarked(stream, endpoints, ctx.upstreamMark, kConnectTimeout);
  if (ec == beast::error::timeout) {
    co_return UpstreamFailure{http::status::gateway_timeout, "This site took too long to answer",
                              d.authority(0) + " did not accept a connection in time."};
  }
  if (ec) {
    co_return UpstreamFailure{http::status::bad_gateway, "This site could not be reached",
                              d.authority(0) + ": " + ec.message()};
  }
  error_code ignored;
  stream.socket().set_option(tcp::no_delay(true), ignored);
  co_return std::nullopt;
}

// The agent's own error page, for the decision record: its status and title say why.
void noteFailure(ProxyContext& ctx, std::string_view host, const UpstreamFailure& failure) {
  ctx.decisions.note(common::kVerdictFailed, host,
                     std::to_string(static_cast<unsigned>(failure.status)) + " " + failure.title);
}

bool isIpLiteral(const std::string& host) {
  error_code ec;
  net::ip::make_address(host, ec);
  return !ec;
}

// Starts the exchange on the slot's connection or one from the pool, when either can carry it.
template <class U>
bool reuseUpstream(UpstreamSlot<U>& slot, const Destination& d) {
  if (canCarryRequest(slot, d)) {
    slot.beginExchange();
    return true;
  }
  slot.reset();
  if (!slot.takeFromPool(d)) return false;
  slot.beginExchange();
  return true;
}

template <class U>
net::awaitable<std::optional<UpstreamFailure>> openUpstream(UpstreamSlot<U>& slot,
                                                            const Destination& d, ProxyContext& ctx,
                                                            bool offerH2 = false) {
  if (reuseUpstream(slot, d)) co_return std::nullopt;
  auto exec = co_await net::this_coro::executor;
  if constexpr (std::is_same_v<U, beast::tcp_stream>) {
    auto stream = std::make_unique<beast::tcp_stream>(exec);
    auto failure = co_await connectTcp(*stream, d, ctx);
    if (failure) co_return failure;
    slot.attach(std::move(stream), d.key());
  } else {
    auto stream = std::make_unique<TlsUpstream>(exec, ctx.upstreamClient);
    SSL* ssl = stream->native_handle();
    // The name is checked against the certificate: never talk to an impostor on the user's behalf.
    if (isIpLiteral(d.host)) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), d.host.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl, d.host.c_str());
      SSL_set1_host(ssl, d.host.c_str());
    }
    if (offerH2) h2::offerH2(ssl);
    ctx.upstreamSessions.prepare(ssl, d.key());
    auto failure = co_await connectTcp(beast::get_lowest_layer(*stream), d, ctx);
    if (failure) co_return failure;
    error_code ec;
    Deadline handshakeDeadline(exec);
    handshakeDeadline.watch(beast::get_lowest_layer(*stream).socket().native_handle());
    handshakeDeadline.expiresAfter(kHandshakeTimeout);
    co_await stream->async_handshake(ssl::stream_base::client, onError(ec));
    if (ec && handshakeDeadline.expired()) ec = beast::error::timeout;
    if (ec) {
      long verify = SSL_get_verify_result(ssl);
      if (verify != X509_V_OK) {
        co_return UpstreamFailure{
            http::status::bad_gateway, "This site's certificate is not trusted",
            d.host + " presented a certificate that could not be verified (" +
                X509_verify_cert_error_string(verify) + "), so the connection was stopped."};
      }
      if (ec == beast::error::timeout) {
        co_return UpstreamFailure{http::status::gateway_timeout,
                                  "This site took too long to answer",
                                  d.host + " did not complete a secure connection in time."};
      }
      co_return UpstreamFailure{http::status::bad_gateway,
                                "A secure connection to this site failed",
                                d.host + ": " + ec.message()};
    }
    slot.attach(std::move(stream), d.key());
  }
  slot.beginExchange();
  co_return std::nullopt;
}

// What a refused client is shown instead: the block page, or why the request was not taken.
struct BlockAnswer {
  http::status status = http::status::forbidden;
  std::string contentType;
  std::string body;
};

// The host part of a Host field or :authority, whatever follows it: a port that does not
// parse must not make the name go unjudged.
std::string_view hostPartOf(std::string_view authority) {
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    return close == std::string_view::npos ? authority.substr(1) : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

// Judges a request by its destination and by the hosts it names itself (its Host fields or
// :authority); nothing when allowed. duplicated: more than one Host field.
std::optional<BlockAnswer> judge(ProxyContext& ctx, const Destination& dest,
                                 const std::vector<std::string_view>& named, bool duplicated,
                                 bool html) {
  const auto policy = ctx.policy.get();
  Decision decision = policy->decide(dest.host, pathOf(dest.target));
  // Inside a tunnel a Host field could name another site behind the same front; every name is
  // judged as well, so fronting cannot carry a blocked site through an allowed name.
  bool malformed = duplicated;
  std::string judgedHost = dest.host;  // the name that was blocked
  for (std::string_view name : named) {
    if (name.empty()) continue;
    if (!splitHostPort(name, 0)) malformed = true;
    std::string host = canonicalHost(hostPartOf(name));
    if (decision.verdict == Verdict::Allow && !host.empty() && host != dest.host) {
      decision = policy->decide(host, pathOf(dest.target));
      judgedHost = std::move(host);
    }
    if (decision.verdict == Verdict::Block) break;
  }
  if (decision.verdict == Verdict::Block) {
    ctx.decisions.note(html ? common::kVerdictBlocked : common::kVerdictBlockedResource, judgedHost,
                       decision.reason);
    if (html) {
      const auto now = std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::system_clock::now().time_since_epoch());
      return BlockAnswer{http::status::forbidden, "text/html; charset=utf-8",
                         renderBlockPage(policy->intent(), toDisplayHost(judgedHost),
                                         blockReasonText(decision.reason, policy->activities()),
                                         timeLeftText(ctx.sessionEndsAt, now.count()))};
    }
    return BlockAnswer{http::status::forbidden, "text/plain; charset=utf-8",
                       "Blocked during your focus session.\n"};
  }
  // A server may read such a field its own way (nginx takes "name:0" for "name"), so the
  // request is refused rather than guessed at.
  if (malformed) {
    ctx.decisions.note(common::kVerdictRefused, dest.host,
                       duplicated ? "duplicate Host fields" : "malformed Host field");
    return BlockAnswer{http::status::bad_request, "text/plain; charset=utf-8",
                       duplicated ? "More than one Host field.\n" : "Malformed Host field.\n"};
  }
  return std::nullopt;
}

// Ways a client connection ends that need no answer.
bool isExpectedEnd(const error_code& ec) {
  return ec == http::error::end_of_stream || ec == net::error::eof ||
         ec == net::error::connection_reset || ec == net::error::operation_aborted ||
         ec == beast::error::timeout || ec == ssl::error::stream_truncated ||
         ec == net::error::broken_pipe;
}

// What the client's request head said before it was rewritten for the upstream.
struct RequestFacts {
  bool keepAlive = true;
  bool hasBody = false;
  bool upgrade = false;
  bool expectContinue = false;  // we owe the client "100 Continue" before it sends the body
  unsigned version = 11;
};

// What the policy says to a request, when it refuses it.
struct Refusal {
  BlockAnswer answer;
  bool keep = false;  // the client connection may carry another request after the answer
};

std::optional<Refusal> refusalOf(http::request_parser<http::buffer_body>& parser,
                                 const Destination& dest, ProxyContext& ctx) {
  auto& req = parser.get();
  std::vector<std::string_view> hostFields;
  for (auto [it, end] = req.equal_range(http::field::host); it != end; ++it)
    hostFields.push_back(it->value());
  auto blocked = judge(ctx, dest, hostFields, hostFields.size() > 1,
                       wantsBlockPage({req.method_string(), req[http::field::accept],
                                       req["Sec-Fetch-Dest"], req["X-Requested-With"]}));
  if (!blocked) return std::nullopt;
  // A request body is not read: answering and closing is cheaper than draining it.
  const bool keep =
      req.keep_alive() && parser.is_done() && blocked->status == http::status::forbidden;
  return Refusal{std::move(*blocked), keep};
}

// The head as the upstream gets it: fields of one hop dropped, our target, and the target's
// authority named by us rather than trusted from the client.
template <class U>
RequestFacts rewriteForUpstream(http::request_parser<http::buffer_body>& parser,
                                const Destination& dest) {
  auto& req = parser.get();
  RequestFacts facts;
  facts.keepAlive = req.keep_alive();
  facts.hasBody = !parser.is_done();
  facts.upgrade = isWebSocketUpgrade(req);
  facts.expectContinue =
      facts.hasBody && common::asciiLower(req[http::field::expect]) == "100-continue";
  facts.version = req.version();
  stripHopByHop(req, facts.upgrade);
  req.erase(http::field::expect);
  req.target(dest.target);
  req.version(11);
  if (isPlain<U>() || req.find(http::field::host) == req.end()) {
    req.set(http::field::host, dest.authority(isPlain<U>() ? 80 : 443));
  }
  return facts;
}

// Opens the way to the upstream. An upstream that chose h2 takes the request on a stream of its
// (shared) session, and the answer is given there: whether the client connection may carry
// another. Nothing when the slot holds an HTTP/1.1 connection for the request (the one the h2
// offer opened, when the site chose HTTP/1.1).
template <class Client, class U>
net::awaitable<std::optional<bool>> routeRequest(Client& client, Deadline& clientDeadline,
                                                 beast::flat_buffer& clientBuffer,
                                                 http::request_parser<http::buffer_body>& parser,
                                                 const Destination& dest, UpstreamSlot<U>& upstream,
                                                 ProxyContext& ctx, const RequestFacts& facts) {
  if constexpr (!isPlain<U>()) {
    for (int attempt = 0; !facts.upgrade && attempt < 2; ++attempt) {
      auto session = h2::ClientSession::find(dest.key());
      if (!session) {
        if (auto failure = co_await openUpstream(upstream, dest, ctx, true)) {
          noteFailure(ctx, dest.host, *failure);
          co_return co_await writeErrorPage(client, clientDeadline, failure->status, failure->title,
                                            failure->detail);
        }
        if (!h2::selectedH2(upstream.stream->native_handle())) co_return std::nullopt;
        session = h2::ClientSession::start(std::move(upstream.stream), dest.key());
        upstream.reset();
      }
      const h2::ClientRequest request{facts.version, facts.keepAlive, facts.expectContinue};
      auto out = co_await h2::forwardOverH2(client, clientDeadline, clientBuffer, parser, dest,
                                            request, *session, ctx);
      if (out.retry && attempt == 0) continue;
      if (out.retry)
        out.failure = h2::Failure{http::status::bad_gateway, "This site stopped answering",
                                  dest.host + " refused the request."};
      if (out.failure) {
        noteFailure(ctx, dest.host, *out.failure);
        co_return co_await writeLocalResponse(
            client, clientDeadline, out.failure->status, "text/html; charset=utf-8",
            renderErrorPage(out.failure->title, out.failure->detail), out.keep);
      }
      co_return out.keep;
    }
  }
  if (auto failure = co_await openUpstream(upstream, dest, ctx)) {
    noteFailure(ctx, dest.host, *failure);
    co_return co_await writeErrorPage(client, clientDeadline, failure->status, failure->title,
                                      failure->detail);
  }
  co_return std::nullopt;
}

// Frames the upstream's final head for the client; whether the client connection may carry
// another request after it.
bool frameForClient(http::response<http::buffer_body>& res,
                    const http::response_parser<http::buffer_body>& rp, const RequestFacts& facts,
                    bool switching) {
  bool keep = facts.keepAlive && !switching;
  stripHopByHop(res, switching);
  if (facts.version < 11) {
    // An HTTP/1.0 client knows no chunks: such a body is delimited by our close instead.
    res.version(10);
    if (res.chunked() || rp.need_eof()) {
      res.chunked(false);
      keep = false;
    }
  } else {
    res.version(11);
    if (rp.need_eof() && !rp.is_done() && !rp.skip()) {
      // A body delimited by the server's close is re-framed, so the client connection survives.
      res.chunked(true);
    }
  }
  if (!switching) res.keep_alive(keep);
  return keep;
}

// After a WebSocket handshake both connections relay as they are. Bytes either side sent
// right after the handshake are handed over first.
template <class Client, class U>
net::awaitable<void> relaySwitched(Client& client, Deadline& clientDeadline,
                                   beast::flat_buffer& clientBuffer, UpstreamSlot<U>& upstream) {
  error_code ec;
  if (upstream.buffer.size() > 0) {
    clientDeadline.expiresAfter(kIoTimeout);
    co_await net::async_write(client, upstream.buffer.data(), onError(ec));
    upstream.buffer.clear();
  }
  if (!ec && clientBuffer.size() > 0) {
    co_await net::async_write(*upstream.stream, clientBuffer.data(), onError(ec));
    clientBuffer.clear();
  }
  if (!ec) co_await tunnel(client, clientDeadline, *upstream.stream, upstream.deadline);
}

// After an answer that left the client's request body unread: the client is still sending it,
// and closing now would reset the connection, which can take the answer with it before the
// client has read it. The rest is read and dropped for a bounded time first.
constexpr auto kLingerTimeout = std::chrono::seconds(5);

template <class Client>
net::awaitable<void> lingerClose(Client& client, Deadline& deadline) {
  error_code ec;
  if constexpr (isPlain<Client>())
    beast::get_lowest_layer(client).socket().shutdown(net::socket_base::shutdown_send, ec);
  const auto until = Deadline::Clock::now() + kLingerTimeout;
  RelayBuffer dropped;
  while (!ec && Deadline::Clock::now() < until) {
    deadline.expiresAfter(until - Deadline::Clock::now());
    co_await client.async_read_some(net::buffer(dropped.data(), dropped.size()), onError(ec));
  }
  deadline.disarm();
}

// The request and its response over the HTTP/1.1 connection in the slot. Returns whether the
// client connection may carry another.
template <class Client, class U>
net::awaitable<bool> exchangeOverH1(Client& client, Deadline& clientDeadline,
                                    beast::flat_buffer& clientBuffer,
                                    http::request_parser<http::buffer_body>& parser,
                                    const Destination& dest, UpstreamSlot<U>& upstream,
                                    ProxyContext& ctx, const RequestFacts& facts) {
  Http1Exchange<U> exchange(upstream, dest, ctx);
  ClientBodySource<Client> source(client, clientDeadline, clientBuffer, parser, ctx.bodyTimeout);
  if (facts.expectContinue && !co_await source.sendContinue()) co_return false;
  auto& req = parser.get();
  // Interim responses (other than 101) are passed on and the final one awaited.
  ClientResponseSink<Client> sink(client, clientDeadline, facts.version >= 11);
  const bool sent = co_await exchange.sendRequest(req, source);
  // A site may refuse an upload (404, 413) without reading it: that answer is the client's.
  const bool early = !sent && exchange.uploadCut() && co_await exchange.readEarlyAnswer(sink);
  if (!sent && !early) {
    if (const auto& failure = exchange.failure()) {
      noteFailure(ctx, dest.host, *failure);
      co_await writeErrorPage(client, clientDeadline, failure->status, failure->title,
                              failure->detail);
    } else if (!isExpectedEnd(source.error())) {
      // The upstream request cannot be completed; a client that is still there hears why.
      co_await writeLocalResponse(client, clientDeadline, http::status::bad_request,
                                  "text/plain; charset=utf-8", "Malformed request body.\n", false);
    }
    co_return false;
  }
  if (!early && !co_await exchange.readFinalHead(sink, facts.upgrade)) {
    if (const auto& failure = exchange.failure()) {
      noteFailure(ctx, dest.host, *failure);
      co_await writeErrorPage(client, clientDeadline, failure->status, failure->title,
                              failure->detail);
    }
    co_return false;
  }
  const bool switching = exchange.switched();
  RequestFacts framing = facts;
  // The rest of the client's body is still coming: the connection ends after the answer.
  if (early) framing.keepAlive = false;
  const bool keep = frameForClient(exchange.response(), exchange.parser(), framing, switching);
  // Once the head is out, a failure on either side can only cut the client off.
  if (!co_await exchange.relayResponse(sink)) {
    if (exchange.bodyFailed()) h2::noteCut(ctx, dest.host);
    co_return false;
  }
  h2::noteFlow(ctx, req.method_string(), dest, exchange.response().result_int(),
               isPlain<U>() ? 80 : 443);
  if (early) {
    co_await lingerClose(client, clientDeadline);
    co_return false;
  }
  if (switching) {
    co_await relaySwitched(client, clientDeadline, clientBuffer, upstream);
    co_return false;
  }
  exchange.finish();
  co_return keep;
}

// One request/response exchange. Returns whether the client connection may carry another.
template <class Client, class U>
net::awaitable<bool> forwardExchange(Client& client, Deadline& clientDeadline,
                                     beast::flat_buffer& clientBuffer,
                                     http::request_parser<http::buffer_body>& parser,
                                     const Destination& dest, UpstreamSlot<U>& upstream,
                                     ProxyContext& ctx) {
  if (auto refusal = refusalOf(parser, dest, ctx)) {
    auto& answer = refusal->answer;
    co_return co_await writeLocalResponse(client, clientDeadline, answer.status, answer.contentType,
                                          std::move(answer.body), refusal->keep);
  }
  const RequestFacts facts = rewriteForUpstream<U>(parser, dest);
  // From here each read and write on the client sets its own deadline; what waits for the
  // upstream (a long poll may take minutes) keeps the upstream's.
  clientDeadline.disarm();
  // Most requests of a keep-alive connection find their upstream connection open: they go
  // straight to it, without the coroutine frames of routing (unless the site has an h2
  // session, which routing would choose).
  bool h2Session = false;
  if constexpr (!isPlain<U>()) h2Session = !facts.upgrade && h2::ClientSession::find(dest.key());
  if (!h2Session && reuseUpstream(upstream, dest))
    co_return co_await exchangeOverH1(client, clientDeadline, clientBuffer, parser, dest, upstream,
                                      ctx, facts);
  if (auto answered = co_await routeRequest(client, clientDeadline, clientBuffer, parser, dest,
                                            upstream, ctx, facts))
    co_return *answered;
  co_return co_await exchangeOverH1(client, clientDeadline, clientBuffer, parser, dest, upstream,
                                    ctx, facts);
}

template <class Client>
net::awaitable<void> refuseRequest(Client& client, Deadline& deadline, http::status status,
                                   std::string text) {
  [[maybe_unused]] const bool kept = co_await writeLocalResponse(
      client, deadline, status, "text/plain; charset=utf-8", std::move(text), false);
}

// Reads the head of the next request; false when the connection should end (after answering
// a bad request where that is possible).
template <class Client>
net::awaitable<bool> readRequestHead(Client& client, Deadline& deadline, beast::flat_buffer& buffer,
                                     http::request_parser<http::buffer_body>& parser,
                                     ProxyContext& ctx, IdleConnections::Slot& slot) {
  parser.header_limit(kHeaderLimit);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  error_code ec;
  deadline.expiresAfter(ctx.clientIdleTimeout);
  if (buffer.size() == 0 && !hasPendingBytes(client)) {
    // Nothing of the next request has arrived: until it does, the connection cap may close us.
    releaseIdleBuffer(buffer);
    auto close = [&client] { closeStream(client); };
    IdleConnections::Wait idle(ctx.idle, slot, close);
    const auto space = buffer.prepare(beast::read_size(buffer, 65536));
    const std::size_t n = co_await client.async_read_some(space, onError(ec));
    buffer.commit(n);
  }
  // The head mostly comes whole with its first bytes. Parsing what is here first saves an
  // asynchronous step per request: Beast posts the completion of a read it did not wait for.
  if (!ec && buffer.size() > 0) {
    const std::size_t used = parser.put(buffer.data(), ec);
    buffer.consume(used);
    if (ec == http::error::need_more) ec = {};
  }
  if (!ec && !parser.is_header_done())
    co_await http::async_read_header(client, buffer, parser, onError(ec));
  if (isExpectedEnd(ec)) co_return false;
  if (ec == http::error::header_limit) {
    co_await refuseRequest(client, deadline, http::status::request_header_fields_too_large,
                           "Request header too large.\n");
    co_return false;
  }
  if (ec) {
    co_await refuseRequest(client, deadline, http::status::bad_request, "Malformed request.\n");
    co_return false;
  }
  auto& req = parser.get();
  const std::optional<std::string> ambiguous =
      checkRequestFraming(req, req.version(), parser.chunked());
  if (ambiguous) {
    std::string text = "Ambiguous request framing: " + *ambiguous + ".\n";
    co_await refuseRequest(client, deadline, http::status::bad_request, std::move(text));
    co_return false;
  }
  co_return true;
}

// One stream of a browser's h2 connection, judged like an HTTP/1.1 request, then forwarded
// over the upstream's h2 session where it speaks h2, else over an HTTP/1.1 connection of the
// stream's own.
net::awaitable<void> serveH2Stream(h2::ServerStream& stream, std::string host, unsigned short port,
                                   std::string address, ProxyContext& ctx) {
  const h2::RequestHead& head = stream.request();
  Destination dest{std::move(host), port, head.path.empty() ? "/" : head.path, std::move(address)};
  // :authority (or, without it, the Host field) and any Host field beside it.
  std::vector<std::string_view> named{head.authority};
  for (const auto& [n, v] : head.fields) {
    if (n == "host") named.push_back(v);
  }
  if (auto blocked = judge(ctx, dest, named, named.size() > 2,
                           wantsBlockPage({head.method, h2::fieldOf(head, "accept"),
                                           h2::fieldOf(head, "sec-fetch-dest"),
                                           h2::fieldOf(head, "x-requested-with")}))) {
    co_await stream.respondLocal(blocked->status, blocked->contentType, std::move(blocked->body));
    co_return;
  }
  if (head.method == "CONNECT") {
    co_await stream.respondLocal(http::status::method_not_allowed, "text/plain; charset=utf-8",
                                 "CONNECT is not served inside an intercepted connection.\n");
    co_return;
  }
  std::optional<UpstreamFailure> failure;
  // A stream the browser has reset costs nothing more: it is looked at after every wait, and
  // before anything is opened for it.
  for (int attempt = 0; attempt < 2 && !stream.gone(); ++attempt) {
    auto session = h2::ClientSession::find(dest.key());
    // A browser opens many streams at once: one connection is opened for them all.
    if (!session)
      session = co_await h2::PendingConnect::awaitSession(dest.key(),
                                                          kConnectTimeout + kHandshakeTimeout);
    if (stream.gone()) co_return;
    std::unique_ptr<h2::ServerStream::ConnectTurn> turn;
    if (!session) {
      turn = co_await stream.awaitConnectTurn(kConnectTimeout + kHandshakeTimeout);
      if (stream.gone()) co_return;
      if (!turn) {
        failure =
            UpstreamFailure{http::status::service_unavailable, "This site took too long to answer",
                            "Too many connections to " + dest.host + " were being opened."};
        break;
      }
      // Another stream may have brought an h2 session meanwhile.
      session = h2::ClientSession::find(dest.key());
    }
    if (!session) {
      const auto exec = co_await net::this_coro::executor;
      UpstreamSlot<TlsUpstream> upstream(exec);
      std::optional<h2::PendingConnect> pending;
      pending.emplace(exec, dest.key());
      failure = co_await openUpstream(upstream, dest, ctx, true);
      turn.reset();
      if (!failure && h2::selectedH2(upstream.stream->native_handle())) {
        session = h2::ClientSession::start(std::move(upstream.stream), dest.key());
        upstream.reset();
      }
      pending.reset();
      if (failure) break;
      if (stream.gone()) {
        // Opened for nothing; the next stream to this site may still use it.
        Http1Exchange<TlsUpstream>(upstream, dest, ctx).finish();
        upstream.park();
        co_return;
      }
      if (!session) {
        // A browser's reset ends the upstream exchange with the connection it had.
        h2::ServerStream::CancelGuard guard(stream, [&upstream] {
          if (upstream.stream) closeStream(*upstream.stream);
        });
        auto out = co_await h2::relayToH1(stream, upstream, dest, ctx);
        failure = std::move(out.failure);
        // A connection that finished its answer goes back to the pool for the next stream.
        upstream.park();
        break;
      }
    }
    auto out = co_await h2::relayToH2(stream, *session, dest, ctx);
    if (out.retry && attempt == 0) continue;
    failure = out.retry ? UpstreamFailure{http::status::bad_gateway, "This site stopped answering",
                                          dest.host + " refused the request."}
                        : std::move(out.failure);
    break;
  }
  if (failure) {
    noteFailure(ctx, dest.host, *failure);
    co_await stream.respondLocal(failure->status, "text/html; charset=utf-8",
                                 renderErrorPage(failure->title, failure->detail));
  }
}

// A redirected connection names the address it was going to: upstream goes there.
template <class Client>
net::awaitable<void> serveIntercepted(Client stream, Deadline& deadline, beast::flat_buffer& buffer,
                                      const std::string& connectHost, unsigned short port,
                                      ProxyContext& ctx, IdleConnections::Slot& slot,
                                      const std::string& address = {}) {
  // The leaf is presented once the ClientHello has named the site. A CONNECT client's hello is
  // still on its way: the connection's own name has its leaf minted meanwhile, if need be.
  if (buffer.size() == 0) ctx.leaves.leafFor(connectHost);
  TlsStream<Client> tls(std::move(stream), ctx.serverBase);
  LeafCache::setFallbackName(tls.native_handle(), &connectHost);
  error_code ec;
  deadline.expiresAfter(kHandshakeTimeout);
  if (buffer.size() > 0) {
    std::size_t used =
        co_await tls.async_handshake(ssl::stream_base::server, buffer.data(), onError(ec));
    buffer.consume(used);
  } else {
    co_await tls.async_handshake(ssl::stream_base::server, onError(ec));
  }
  LeafCache::setFallbackName(tls.native_handle(), nullptr);
  // A client that refuses our certificate ends here; nothing to report per flow.
  if (ec) co_return;
  const char* sni = SSL_get_servername(tls.native_handle(), TLSEXT_NAMETYPE_host_name);
  const std::string host = sni ? canonicalHost(sni) : connectHost;

  if (h2::selectedH2(tls.native_handle())) {
    auto serve = [host, port, address, &ctx](h2::ServerStream& stream) {
      return serveH2Stream(stream, host, port, address, ctx);
    };
    auto session = std::make_shared<h2::ServerSession>(tls.get_executor(), serve, ctx.idle, slot);
    co_await session->run(tls, deadline, [&tls] { closeStream(tls); });
    co_return;
  }
  UpstreamSlot<TlsUpstream> upstream(tls.get_executor());
  // The same site for every request on the connection: only the target changes.
  Destination dest{host, port, "", address};
  for (;;) {
    upstream.park();
    http::request_parser<http::buffer_body> parser;
    const bool haveRequest = co_await readRequestHead(tls, deadline, buffer, parser, ctx, slot);
    if (!haveRequest) break;
    dest.target = pathOf(parser.get().target());
    const bool again = co_await forwardExchange(tls, deadline, buffer, parser, dest, upstream, ctx);
    if (!again) break;
  }
  upstream.park();
  closeStream(tls);
}

// Relays a client's bytes to a connected upstream as they are, those already read first.
template <class Client>
net::awaitable<void> relayUntouched(Client& stream, Deadline& deadline, beast::flat_buffer& buffer,
                                    beast::tcp_stream& upstream) {
  Deadline upstreamDeadline(upstream.get_executor());
  upstreamDeadline.watch(upstream.socket().native_handle());
  if (buffer.size() > 0) {
    error_code ec;
    upstreamDeadline.expiresAfter(kIoTimeout);
    co_await net::async_write(upstream, buffer.data(), onError(ec));
    if (ec) co_return;
    buffer.clear();
  }
  co_await tunnel(stream, deadline, upstream, upstreamDeadline);
}

template <class Client>
net::awaitable<void> serveConnect(Client stream, Deadline& deadline, beast::flat_buffer& buffer,
                                  std::string_view target, ProxyContext& ctx,
                                  IdleConnections::Slot& slot) {
  auto hp = splitHostPort(target, 443);
  if (!hp) {
    co_await writeLocalResponse(stream, deadline, http::status::bad_request,
                                "text/plain; charset=utf-8", "CONNECT needs host:port.\n", false);
    co_return;
  }
  const auto& [host, port] = *hp;
  const std::string matchHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  static constexpr std::string_view kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";
  error_code ec;
  if (ctx.ignoreHosts.matches(matchHost, port)) {
    beast::tcp_stream upstream(co_await net::this_coro::executor);
    Destination dest{host, port, "", ""};
    if (auto failure = co_await connectTcp(upstream, dest, ctx)) {
      noteFailure(ctx, dest.host, *failure);
      co_await writeErrorPage(stream, deadline, failure->status, failure->title, failure->detail);
      co_return;
    }
    deadline.expiresAfter(kIoTimeout);
    co_await net::async_write(stream, net::buffer(kEstablished), onError(ec));
    if (ec) co_return;
    co_await relayUntouched(stream, deadline, buffer, upstream);
    co_return;
  }
  deadline.expiresAfter(kIoTimeout);
  co_await net::async_write(stream, net::buffer(kEstablished), onError(ec));
  if (ec) co_return;
  co_await serveIntercepted(std::move(stream), deadline, buffer, host, port, ctx, slot);
}

// How long a client refused at the cap may take to send its request head.
constexpr auto kRefusalTimeout = std::chrono::seconds(5);

// A client the cap leaves no room for hears why (for CONNECT before any tunnel) rather than
// seeing its connection reset.
template <class Client>
net::awaitable<void> refuseAtCap(Client& stream, ProxyContext& ctx) {
  ctx.noteRefusalAtCap();
  Deadline deadline(stream.get_executor());
  deadline.watch(stream.socket().native_handle());
  deadline.expiresAfter(kRefusalTimeout);
  beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(kHeaderLimit);
  error_code ec;
  co_await http::async_read_header(stream, buffer, parser, onError(ec));
  if (!ec) {
    co_await writeErrorPage(stream, deadline, http::status::service_unavailable,
                            "Too many connections",
                            "The focus filter is serving as many connections as it can. Try "
                            "again in a moment.");
  }
  deadline.watch(-1);
  error_code ignored;
  stream.socket().shutdown(net::socket_base::shutdown_send, ignored);
}

template <class Client>
net::awaitable<void> servePlain(Client stream, std::shared_ptr<ProxyContext> ctx) {
  const ConnectionAdmission admission(*ctx);
  try {
    if (admission.refused()) {
      co_await refuseAtCap(stream, *ctx);
      co_return;
    }
    auto slot = std::make_shared<IdleConnections::Slot>(stream.get_executor());
    Deadline deadline(stream.get_executor());
    deadline.watch(stream.socket().native_handle());
    beast::flat_buffer buffer;
    UpstreamSlot<beast::tcp_stream> upstream(stream.get_executor());
    for (;;) {
      upstream.park();
      http::request_parser<http::buffer_body> parser;
      const bool haveRequest =
          co_await readRequestHead(stream, deadline, buffer, parser, *ctx, *slot);
      if (!haveRequest) break;
      auto& req = parser.get();
      if (req.method() == http::verb::connect) {
        upstream.park();
        std::string target(req.target());
        co_await serveConnect(std::move(stream), deadline, buffer, target, *ctx, *slot);
        co_return;
      }
      auto dest = parseAbsoluteHttp(req.target());
      if (!dest) {
        co_await writeLocalResponse(stream, deadline, http::status::bad_request,
                                    "text/plain; charset=utf-8",
                                    "A proxy request needs an absolute http:// target.\n", false);
        break;
      }
      const bool again =
          co_await forwardExchange(stream, deadline, buffer, parser, *dest, upstream, *ctx);
      if (!again) break;
    }
    upstream.park();
    error_code ignored;
    beast::get_lowest_layer(stream).socket().shutdown(net::socket_base::shutdown_send, ignored);
  } catch (const std::exception& e) {
    // A connection never takes the engine down with it.
    ctx->events.info(std::string("connection ended by error: ") + e.what());
  }
}

}  // namespace

net::awaitable<void> serveClient(beast::tcp_stream stream, std::shared_ptr<ProxyContext> ctx) {
  error_code ignored;
  stream.socket().set_option(tcp::no_delay(true), ignored);
  co_await servePlain(std::move(stream), std::move(ctx));
}

net::awaitable<void> serveClient(UnixStream stream, std::shared_ptr<ProxyContext> ctx) {
  co_await servePlain(std::move(stream), std::move(ctx));
}

net::awaitable<void> serveRedirectedTls(beast::tcp_stream stream, Deadline& deadline,
                                        beast::flat_buffer& buffer, const std::string& name,
                                        const tcp::endpoint& original, ProxyContext& ctx,
                                        IdleConnections::Slot& slot) {
  co_await serveIntercepted(std::move(stream), deadline, buffer, name, original.port(), ctx, slot,
                            original.address().to_string());
}

net::awaitable<void> serveRedirectedHttp(beast::tcp_stream stream, Deadline& deadline,
                                         beast::flat_buffer& buffer, const tcp::endpoint& original,
                                         ProxyContext& ctx, IdleConnections::Slot& slot) {
  const std::string address = original.address().to_string();
  UpstreamSlot<beast::tcp_stream> upstream(stream.get_executor());
  for (;;) {
    upstream.park();
    http::request_parser<http::buffer_body> parser;
    if (!co_await readRequestHead(stream, deadline, buffer, parser, ctx, slot)) break;
    auto& req = parser.get();
    // The name the request gives decides; an HTTP/1.0 one without Host is judged by address.
    const auto named = splitHostPort(req[http::field::host], original.port());
    Destination dest{named ? named->first : address, original.port(),
                     std::string(pathOf(req.target())), address};
    if (!co_await forwardExchange(stream, deadline, buffer, parser, dest, upstream, ctx)) break;
  }
  upstream.park();
  error_code ignored;
  stream.socket().shutdown(net::socket_base::shutdown_send, ignored);
}

net::awaitable<void> serveSpliced(beast::tcp_stream stream, Deadline& deadline,
                                  beast::flat_buffer& buffer, const std::string& name,
                                  const tcp::endpoint& original, ProxyContext& ctx) {
  beast::tcp_stream upstream(stream.get_executor());
  const Destination dest{name, original.port(), "", original.address().to_string()};
  // The client expects TLS from the site: there is no page to show it, only the close.
  if (co_await connectTcp(upstream, dest, ctx)) co_return;
  if (ctx.options.flowDetail > 0) ctx.events.info("spliced " + dest.authority(0));
  co_await relayUntouched(stream, deadline, buffer, upstream);
}

}  // namespace twk::agent
