#include "proxy/h2/stream_relay.h"

#include <limits>
#include <string>

#include <nghttp2/nghttp2.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "proxy/await_error.h"

namespace twk::agent::h2 {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

namespace {

std::string authorityOf(const RequestHead& head, const Destination& dest) {
  return head.authority.empty() ? dest.authority(443) : head.authority;
}

RelayOutcome failed(http::status status, std::string title, std::string detail) {
  return RelayOutcome{Failure{status, std::move(title), std::move(detail)}, false, false};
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
  // The browser sends its body without waiting for an interim answer.
  req.erase(http::field::expect);
  req.set(http::field::host, authorityOf(head, dest));
  if (head.hasBody && req.find(http::field::content_length) == req.end()) req.chunked(true);
  return req;
}

}  // namespace

net::awaitable<RelayOutcome> relayToH2(ServerStream& stream, ClientSession& session,
                                       const Destination& dest, ProxyContext& ctx) {
  const RequestHead& head = stream.request();
  // Reset while its upstream was being found: nothing goes out for it.
  if (stream.gone()) co_return RelayOutcome{};
  HeaderList fields;
  for (const auto& f : head.fields) {
    if (f.first != "host") fields.push_back(f);
  }
  auto exchange =
      session.submit(head.method, authorityOf(head, dest), dest.target, fields, head.hasBody);
  if (!exchange) co_return RelayOutcome{std::nullopt, true, false};
  ServerStream::CancelGuard guard(stream, [&exchange] { exchange->cancel(); });

  std::string data;
  bool done = !head.hasBody;
  while (!done) {
    // A browser that went away leaves the exchange to be reset as it goes.
    if (!co_await stream.readBody(data, done, ctx.bodyTimeout)) co_return RelayOutcome{};
    // The upstream stopped taking the body; it may still have answered (say, 413).
    if (!co_await exchange->write(data, done, kIoTimeout)) break;
    stream.consume(data.size());
  }

  const StreamError headError = co_await exchange->readHead(ctx.responseTimeout);
  if (headError == StreamError::Refused && !head.hasBody)
    co_return RelayOutcome{std::nullopt, true, false};
  if (headError != StreamError::None) {
    exchange->cancel();
    co_return RelayOutcome{failureFor(headError, dest.host), false, false};
  }
  const ResponseHead& res = exchange->head();
  const bool bodyless = isBodyless(http::string_to_verb(head.method), res.status);
  if (!stream.respond(res.status, res.fields, !bodyless)) co_return RelayOutcome{};
  done = bodyless;
  while (!done) {
    if (co_await exchange->readBody(data, done, kIoTimeout) != StreamError::None) {
      // The head is out: the browser learns of the failure by a reset.
      stream.reset(NGHTTP2_INTERNAL_ERROR);
      co_return RelayOutcome{};
    }
    if (!co_await stream.writeBody(data, done, kIoTimeout)) co_return RelayOutcome{};
    exchange->release(data.size());
  }
  noteFlow(ctx, head.method, dest, res.status);
  co_return RelayOutcome{};
}

net::awaitable<RelayOutcome> relayToH1(ServerStream& stream, TlsUpstream& up,
                                       beast::flat_buffer& buffer, Deadline& deadline,
                                       const Destination& dest, ProxyContext& ctx) {
  const RequestHead& head = stream.request();
  if (stream.gone()) co_return RelayOutcome{};
  auto req = h1Request(head, dest);
  error_code ec;
  {
    http::request_serializer<http::buffer_body> sr{req};
    std::string data;
    bool done = !head.hasBody;
    for (;;) {
      if (!done && !co_await stream.readBody(data, done, ctx.bodyTimeout)) co_return RelayOutcome{};
      // An empty buffer would go out as a zero-length chunk, which ends a chunked body.
      req.body().data = data.empty() ? nullptr : data.data();
      req.body().size = data.size();
      req.body().more = !done;
      deadline.expiresAfter(kIoTimeout);
      co_await http::async_write(up, sr, onError(ec));
      if (ec == http::error::need_buffer) ec = {};
      if (ec) {
        co_return failed(http::status::bad_gateway, "This site stopped answering",
                         dest.host + " closed the connection while the request was sent.");
      }
      stream.consume(data.size());
      data.clear();
      if (sr.is_done()) break;
    }
  }

  // Interim responses are not passed on; the final one follows them.
  std::optional<http::response_parser<http::buffer_body>> rp;
  for (;;) {
    rp.emplace();
    rp->header_limit(kHeaderLimit);
    rp->body_limit(std::numeric_limits<std::uint64_t>::max());
    if (head.method == "HEAD") rp->skip(true);
    deadline.expiresAfter(ctx.responseTimeout);
    co_await http::async_read_header(up, buffer, *rp, onError(ec));
    if (ec && deadline.expired()) {
      co_return failed(http::status::gateway_timeout, "This site took too long to answer",
                       dest.host + " did not answer in time.");
    }
    if (ec) {
      co_return failed(http::status::bad_gateway, "This site sent no valid answer",
                       dest.host + ": " + ec.message());
    }
    const unsigned code = rp->get().result_int();
    if (code >= 200) break;
    if (code == 101) {
      co_return failed(http::status::bad_gateway, "This site sent no valid answer",
                       dest.host + ": an upgrade that was not asked for");
    }
  }

  auto& res = rp->get();
  const unsigned status = res.result_int();
  const bool reusable = res.keep_alive() && !rp->need_eof();
  stripHopByHop(res, false);
  res.erase(http::field::transfer_encoding);
  HeaderList fields;
  for (const auto& f : res) fields.emplace_back(lower(f.name_string()), std::string(f.value()));
  if (!stream.respond(status, fields, !rp->is_done())) co_return RelayOutcome{};

  std::string chunk(kRelayBufferSize, '\0');
  // Room for whole TLS records, so the body is not relayed in slivers.
  if (buffer.capacity() < kRelayBufferSize) buffer.reserve(kRelayBufferSize);
  while (!rp->is_done()) {
    res.body().data = chunk.data();
    res.body().size = chunk.size();
    deadline.expiresAfter(kIoTimeout);
    co_await http::async_read_some(up, buffer, *rp, onError(ec));
    if (ec == http::error::need_buffer) ec = {};
    // Many servers end a close-delimited body without close_notify; the close is the end.
    if (ec == net::ssl::error::stream_truncated && rp->need_eof()) rp->put_eof(ec);
    if (ec) {
      stream.reset(NGHTTP2_INTERNAL_ERROR);
      co_return RelayOutcome{};
    }
    const std::size_t n = chunk.size() - res.body().size;
    if (!co_await stream.writeBody({chunk.data(), n}, rp->is_done(), kIoTimeout))
      co_return RelayOutcome{};
  }
  noteFlow(ctx, head.method, dest, status);
  co_return RelayOutcome{std::nullopt, false, reusable};
}

}  // namespace twk::agent::h2
