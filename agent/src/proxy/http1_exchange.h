#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "proxy/await_error.h"
#include "proxy/deadline.h"
#include "proxy/h2/h1_bridge.h"
#include "proxy/http_message.h"
#include "proxy/proxy_context.h"
#include "proxy/upstream_slot.h"

// One HTTP/1.1 request and its response, between a source of the request's body and a sink
// for the response. Http1Exchange is the upstream end of an HTTP/1.1 connection; the client
// side of an HTTP/1.1 connection is ClientBodySource and ClientResponseSink. Sources and sinks
// of an h2 stream live with the h2 relay.
//
// A source has done(), read(room) (false when the source failed; its side of that is its own
// to deal with), piece() (what the read brought, which may be empty) and consumed(n) (the
// piece went on).
// A sink has interim(head), head(response, hasBody) and body(piece, last), the last with an
// empty piece when there is no body; each says whether the sink is still there.
namespace twk::agent {

// Body bytes in flight for one exchange or tunnel direction, on the heap for as long as that
// lasts: an idle connection holds none.
class RelayBuffer {
 public:
  char* data() { return data_.get(); }
  std::size_t size() const { return kRelayBufferSize; }
  std::span<char> room() { return {data(), size()}; }

 private:
  std::unique_ptr<char[]> data_{new char[kRelayBufferSize]};
};

// Beast reads into a flat buffer only as much as it has room for (512 bytes when fresh), so a
// body would be relayed in slivers. With room for a relay buffer each read takes whole TLS
// records.
inline void reserveForBody(boost::beast::flat_buffer& buffer) {
  if (buffer.capacity() < kRelayBufferSize) buffer.reserve(kRelayBufferSize);
}

// Points a buffer body at the next piece. An empty one would go out as a zero-length chunk,
// which ends a chunked body, so it is given as no data at all.
inline void setPiece(boost::beast::http::buffer_body::value_type& body, std::string_view piece,
                     bool last) {
  body.data = piece.empty() ? nullptr : const_cast<char*>(piece.data());
  body.size = piece.size();
  body.more = !last;
}

// Whether an upstream connection may carry another request once an exchange has left it. Only
// one that was never spoken on, or whose response was read to its end with framing that lets
// another follow, may: anything else is half-spoken, and the next request would become part of
// the earlier one (or of the protocol it switched to).
enum class ExchangeEnd { Unused, Complete, Switched, Cut };
inline bool mayCarryAnother(ExchangeEnd end, bool keepAliveFraming) {
  return end == ExchangeEnd::Unused || (end == ExchangeEnd::Complete && keepAliveFraming);
}

// One exchange on the upstream connection in slot, from the request head to the end of the
// response. The slot's connection goes back for another request only by finish(); an exchange
// dropped before that closes it.
template <class U>
class Http1Exchange {
 public:
  using Request = boost::beast::http::request<boost::beast::http::buffer_body>;
  using Response = boost::beast::http::response<boost::beast::http::buffer_body>;

  Http1Exchange(UpstreamSlot<U>& slot, const Destination& dest, ProxyContext& ctx)
      : slot_(slot), dest_(dest), ctx_(ctx) {}
  ~Http1Exchange() {
    if (!finished_) slot_.reset();
  }
  Http1Exchange(const Http1Exchange&) = delete;
  Http1Exchange& operator=(const Http1Exchange&) = delete;

  // An error page owed for the request (nothing of a response has gone out), when a step
  // failed on the upstream's side.
  const std::optional<h2::Failure>& failure() const { return failure_; }

  // Sends req's head and then its body as source gives it. False when either side failed;
  // failure() says whether it was the upstream.
  template <class Source>
  boost::asio::awaitable<bool> sendRequest(Request& req, Source& source) {
    namespace http = boost::beast::http;
    end_ = ExchangeEnd::Cut;
    headRequest_ = req.method() == http::verb::head;
    http::request_serializer<http::buffer_body> sr{req};
    boost::system::error_code ec;
    for (;;) {
      std::string_view piece;
      if (!source.done()) {
        if (!co_await source.read(room())) co_return false;
        piece = source.piece();
      }
      setPiece(req.body(), piece, source.done());
      slot_.deadline.expiresAfter(kIoTimeout);
      co_await http::async_write(*slot_.stream, sr, onError(ec));
      if (ec == http::error::need_buffer) ec = {};
      if (ec) {
        failure_ = h2::Failure{http::status::bad_gateway, "This site stopped answering",
                               dest_.host + " closed the connection while the request was sent."};
        uploadCut_ = true;
        co_return false;
      }
      source.consumed(piece.size());
      if (sr.is_done()) co_return true;
    }
  }

  // Reads response heads until the final one. Interim ones go to the sink; a switch of
  // protocols is final when upgradeAsked, else no valid answer.
  template <class Sink>
  boost::asio::awaitable<bool> readFinalHead(Sink& sink, bool upgradeAsked) {
    namespace http = boost::beast::http;
    boost::system::error_code ec;
    for (;;) {
      parser_.emplace();
      parser_->header_limit(kHeaderLimit);
      parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
      if (headRequest_) parser_->skip(true);
      slot_.deadline.expiresAfter(ctx_.responseTimeout);
      co_await http::async_read_header(*slot_.stream, slot_.buffer, *parser_, onError(ec));
      if (ec && slot_.deadline.expired()) ec = boost::beast::error::timeout;
      if (ec == boost::beast::error::timeout) {
        failure_ = h2::Failure{http::status::gateway_timeout, "This site took too long to answer",
                               dest_.host + " did not answer in time."};
        co_return false;
      }
      if (ec) co_return invalidAnswer(ec.message());
      const unsigned code = parser_->get().result_int();
      if (code == 101) {
        if (!upgradeAsked) co_return invalidAnswer("an upgrade that was not asked for");
        end_ = ExchangeEnd::Switched;
        break;
      }
      if (code < 100 || code >= 200) break;
      if (!co_await sink.interim(parser_->get().base())) co_return false;
    }
    // Read before the head is rewritten for the client, which drops the Connection field.
    keepAliveFraming_ = parser_->get().keep_alive() && !parser_->need_eof();
    co_return true;
  }

  // The upstream stopped taking the request (sendRequest failed on its side).
  bool uploadCut() const { return uploadCut_; }

  // After uploadCut: the answer the site gave before it stopped reading, as a site does that
  // refuses an upload without reading it (404, 413). Nothing, and the failure stays, when it
  // gave none. The connection is done for after it.
  template <class Sink>
  boost::asio::awaitable<bool> readEarlyAnswer(Sink& sink) {
    auto cut = std::move(failure_);
    if (co_await readFinalHead(sink, false)) {
      failure_.reset();
      earlyAnswer_ = true;
      co_return true;
    }
    failure_ = std::move(cut);
    co_return false;
  }
  bool earlyAnswer() const { return earlyAnswer_; }

  // The final response, once readFinalHead has it: its head is the caller's to rewrite before
  // it goes to the sink.
  Response& response() { return parser_->get(); }
  boost::beast::http::response_parser<boost::beast::http::buffer_body>& parser() {
    return *parser_;
  }
  bool switched() const { return end_ == ExchangeEnd::Switched; }

  // Passes the response on: its head, then its body as the upstream sends it. False when
  // either side failed; bodyFailed() says whether it was the upstream.
  template <class Sink>
  boost::asio::awaitable<bool> relayResponse(Sink& sink) {
    namespace http = boost::beast::http;
    auto& rp = *parser_;
    if (!sink.head(rp.get(), !rp.is_done())) co_return false;
    // A head without a body goes out through the sink's body step all the same.
    if (rp.is_done() && !co_await sink.body({}, true)) co_return false;
    boost::system::error_code ec;
    while (!rp.is_done()) {
      reserveForBody(slot_.buffer);
      const auto space = room();
      rp.get().body().data = space.data();
      rp.get().body().size = space.size();
      // The body's first bytes mostly come with the head: they are parsed here, where Beast's
      // read would have posted its completion (a pass of the scheduler and of epoll) for them.
      std::size_t used = 0;
      if (slot_.buffer.size() > 0) {
        used = rp.put(slot_.buffer.data(), ec);
        slot_.buffer.consume(used);
        if (ec == http::error::need_buffer) ec = {};
        if (ec == http::error::need_more) {
          ec = {};
          used = 0;
        }
      }
      if (!ec && used == 0) {
        slot_.deadline.expiresAfter(ctx_.streamIdleTimeout);
        co_await http::async_read_some(*slot_.stream, slot_.buffer, rp, onError(ec));
      }
      if (ec == http::error::need_buffer) ec = {};
      // Many servers end a close-delimited body without close_notify; the close is the end.
      if (ec == boost::asio::ssl::error::stream_truncated && rp.need_eof()) rp.put_eof(ec);
      if (ec) {
        bodyFailed_ = true;
        co_return false;
      }
      const std::size_t n = space.size() - rp.get().body().size;
      if (!co_await sink.body({space.data(), n}, rp.is_done())) co_return false;
    }
    // After an early answer the rest of the request is owed still: the connection cannot go on.
    if (!switched() && !earlyAnswer_) end_ = ExchangeEnd::Complete;
    co_return true;
  }
  // The upstream failed while the body was being passed on (the head is out).
  bool bodyFailed() const { return bodyFailed_; }

  // The exchange is over: the connection stays for another request if it may.
  void finish() {
    finished_ = true;
    slot_.endExchange(mayCarryAnother(end_, keepAliveFraming_));
  }

 private:
  bool invalidAnswer(const std::string& why) {
    failure_ = h2::Failure{boost::beast::http::status::bad_gateway,
                           "This site sent no valid answer", dest_.host + ": " + why};
    return false;
  }

  std::span<char> room() {
    if (!chunk_) chunk_.emplace();
    return chunk_->room();
  }

  UpstreamSlot<U>& slot_;
  const Destination& dest_;
  ProxyContext& ctx_;
  std::optional<boost::beast::http::response_parser<boost::beast::http::buffer_body>> parser_;
  // One buffer for the request's body and then the response's, made when the first needs it.
  std::optional<RelayBuffer> chunk_;
  std::optional<h2::Failure> failure_;
  ExchangeEnd end_ = ExchangeEnd::Unused;
  bool keepAliveFraming_ = false;
  bool headRequest_ = false;
  bool bodyFailed_ = false;
  bool finished_ = false;
  bool uploadCut_ = false;
  bool earlyAnswer_ = false;
};

// The body of a request read from an HTTP/1.1 client, whose head the parser has.
template <class Client>
class ClientBodySource {
 public:
  ClientBodySource(Client& client, Deadline& deadline, boost::beast::flat_buffer& buffer,
                   boost::beast::http::request_parser<boost::beast::http::buffer_body>& parser,
                   std::chrono::milliseconds timeout)
      : client_(client), deadline_(deadline), buffer_(buffer), parser_(parser), timeout_(timeout) {}

  // We answer an "Expect: 100-continue" ourselves, once the request can be delivered.
  boost::asio::awaitable<bool> sendContinue() {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    deadline_.expiresAfter(kIoTimeout);
    co_await boost::asio::async_write(client_, boost::asio::buffer(kContinue), onError(error_));
    deadline_.disarm();
    co_return !error_;
  }

  bool done() const { return parser_.is_done(); }

  boost::asio::awaitable<bool> read(std::span<char> room) {
    namespace http = boost::beast::http;
    reserveForBody(buffer_);
    auto& body = parser_.get().body();
    body.data = room.data();
    body.size = room.size();
    deadline_.expiresAfter(timeout_);
    co_await http::async_read_some(client_, buffer_, parser_, onError(error_));
    // The client's deadline covers its own reads and writes, not the upstream's waits.
    deadline_.disarm();
    if (error_ == http::error::need_buffer) error_ = {};
    piece_ = error_ ? std::string_view() : std::string_view(room.data(), room.size() - body.size);
    co_return !error_;
  }
  std::string_view piece() const { return piece_; }

  void consumed(std::size_t) {}

  // Why the client's side failed.
  const boost::system::error_code& error() const { return error_; }

 private:
  Client& client_;
  Deadline& deadline_;
  boost::beast::flat_buffer& buffer_;
  boost::beast::http::request_parser<boost::beast::http::buffer_body>& parser_;
  std::chrono::milliseconds timeout_;
  std::string_view piece_;
  boost::system::error_code error_;
};

// A response written to an HTTP/1.1 client; its head is framed for the client already.
template <class Client>
class ClientResponseSink {
 public:
  using Response = boost::beast::http::response<boost::beast::http::buffer_body>;

  // An HTTP/1.0 client is sent no interim responses: it would take one for the answer.
  ClientResponseSink(Client& client, Deadline& deadline, bool interimAllowed = true)
      : client_(client), deadline_(deadline), interimAllowed_(interimAllowed) {}

  boost::asio::awaitable<bool> interim(const boost::beast::http::response_header<>& head) {
    namespace http = boost::beast::http;
    if (!interimAllowed_) co_return true;
    // By number: Beast names no 103, and a status it does not know must not go out as 000.
    http::response<http::empty_body> interim;
    interim.version(11);
    interim.result(head.result_int());
    interim.reason(head.reason());
    for (const auto& field : head) interim.insert(field.name_string(), field.value());
    deadline_.expiresAfter(kIoTimeout);
    boost::system::error_code ec;
    co_await http::async_write(client_, interim, onError(ec));
    deadline_.disarm();
    co_return !ec;
  }

  // The head goes out with the first piece of the body (an empty last one when there is none).
  bool head(Response& res, [[maybe_unused]] bool hasBody) {
    res_ = &res;
    serializer_.emplace(res);
    return true;
  }

  boost::asio::awaitable<bool> body(std::string_view piece, bool last) {
    namespace http = boost::beast::http;
    setPiece(res_->body(), piece, last);
    deadline_.expiresAfter(kIoTimeout);
    boost::system::error_code ec;
    co_await http::async_write(client_, *serializer_, onError(ec));
    deadline_.disarm();
    if (ec == http::error::need_buffer) ec = {};
    co_return !ec;
  }

 private:
  Client& client_;
  Deadline& deadline_;
  bool interimAllowed_;
  Response* res_ = nullptr;
  std::optional<boost::beast::http::response_serializer<boost::beast::http::buffer_body>>
      serializer_;
};

}  // namespace twk::agent
