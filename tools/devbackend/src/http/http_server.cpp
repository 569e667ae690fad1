/*
 * Accepts connections on the loopback address and runs a read, handle, write loop on each.
 * Listener hands every accepted socket to an HttpSession on its own strand, and all sessions share
 * one handler. The handler is called synchronously, so it holds up the thread running the
 * io_context until it returns. Sessions and the listener stay alive through the shared pointers
 * bound into their pending operations.
 */
#include "http/http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <iostream>
#include <optional>

namespace twk::devbackend {
namespace {

namespace beast = boost::beast;
using tcp = net::ip::tcp;
using SharedHandler = std::shared_ptr<const HttpServer::Handler>;

// Replies for requests that never reached the handler; the connection closes after them.
Response protocolError(http::status status, const std::string& message) {
  // No parsed request exists at this point, so a made-up HTTP/1.1 one (version 11) feeds
  // errorReply.
  Request req{http::verb::get, "/", 11};
  req.keep_alive(false);
  return errorReply(req, status, message);
}

// Beast's HTTP parse errors share one category, taken here from an arbitrary member; onRead uses
// it to tell bad input from socket errors.
const auto& kHttpErrors = http::make_error_code(http::error::end_of_stream).category();

// The connection ends with its object. A client that vanished, went idle or hung up
// mid-request, or a server that stops, are ordinary endings and not worth a line.
void fail(beast::error_code ec, const char* what) {
  if (ec == beast::error::timeout || ec == net::error::operation_aborted ||
      ec == net::error::connection_reset || ec == net::error::broken_pipe ||
      ec == http::error::partial_message || ec == net::error::eof) {
    return;
  }
  std::cerr << "devbackend: " << what << ": " << ec.message() << '\n';
}

// Nothing but the pending operation owns a session: once a handler returns without starting
// another read or write, the object goes away and its socket closes.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, SharedHandler handler)
      : stream_(std::move(socket)), handler_(std::move(handler)) {}

  void run() {
    // Start on the connection's strand.
    net::dispatch(stream_.get_executor(),
                  beast::bind_front_handler(&HttpSession::doRead, shared_from_this()));
  }

 private:
  void doRead() {
    // A Beast parser handles a single message, so each request gets a new one with its limits set
    // again. buffer_ is kept, since it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(kIdleTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
  }

  void onRead(beast::error_code ec, std::size_t) {
    // The order of these tests matters: end_of_stream and both limit errors also belong to
    // kHttpErrors, and the general test further down would answer them with 400.
    if (ec == http::error::end_of_stream) return doClose();  // the client is done
    if (ec == http::error::body_limit) {
      return doWrite(protocolError(
          http::status::payload_too_large,
          "The request body is larger than " + std::to_string(kBodyLimit) + " bytes"));
    }
    if (ec == http::error::header_limit) {
      return doWrite(protocolError(
          http::status::request_header_fields_too_large,
          "The request headers are larger than " + std::to_string(kHeaderLimit) + " bytes"));
    }
    if (ec && ec.category() == kHttpErrors && ec != http::error::partial_message) {
      return doWrite(protocolError(http::status::bad_request, "Malformed HTTP request"));
    }
    if (ec) return fail(ec, "read");

    Request req = parser_->release();
    Response res;
    // An exception that left this handler would come out of io_context::run() and end service for
    // every connection, so it becomes a 500 for this client alone.
    try {
      res = (*handler_)(req);
    } catch (const std::exception& e) {
      std::cerr << "devbackend: request failed: " << e.what() << '\n';
      res = errorReply(req, http::status::internal_server_error, "Internal server error");
    }
    doWrite(std::move(res));
  }

  void doWrite(Response&& res) {
    // async_write refers to the message until it completes, so the reply lives in a member and not
    // on the stack.
    res_.emplace(std::move(res));
    stream_.expires_after(kIdleTimeout);
    http::async_write(
        stream_, *res_,
        beast::bind_front_handler(&HttpSession::onWrite, shared_from_this(), res_->keep_alive()));
  }

  void onWrite(bool keepAlive, beast::error_code ec, std::size_t) {
    if (ec) return fail(ec, "write");
    res_.reset();
    if (!keepAlive) return doClose();
    doRead();
  }

  void doClose() {
    beast::error_code ignored;
    // Only the sending side is shut down; the socket itself closes with the session.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  SharedHandler handler_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<Response> res_;
};

}  // namespace

class HttpServer::Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(net::io_context& ioc, std::uint16_t port, Handler handler)
      : ioc_(ioc),
        acceptor_(net::make_strand(ioc)),
        handler_(std::make_shared<const Handler>(std::move(handler))) {
    // These Asio calls take no error_code and so throw: a port already in use surfaces from the
    // HttpServer constructor.
    const tcp::endpoint endpoint{net::ip::address_v4::loopback(), port};
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
  }

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  void start() { doAccept(); }

  void stop() {
    // Runs on the acceptor's strand, apart from onAccept. The captured self keeps the listener
    // alive even when ~HttpServer has already dropped its pointer.
    net::dispatch(acceptor_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      // Closing cancels a pending accept, which then reaches onAccept as operation_aborted and
      // isn't renewed.
      self->acceptor_.close(ignored);
    });
  }

 private:
  void doAccept() {
    acceptor_.async_accept(net::make_strand(ioc_),
                           beast::bind_front_handler(&Listener::onAccept, shared_from_this()));
  }

  void onAccept(beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;  // stopped
    if (ec) {
      fail(ec, "accept");
    } else {
      std::make_shared<HttpSession>(std::move(socket), handler_)->run();
    }
    doAccept();
  }

  net::io_context& ioc_;
  tcp::acceptor acceptor_;
  SharedHandler handler_;
};

// The port is copied once after binding, because local_endpoint() throws on a closed acceptor;
// port() thus still works after stop().
HttpServer::HttpServer(net::io_context& ioc, std::uint16_t port, Handler handler)
    : listener_(std::make_shared<Listener>(ioc, port, std::move(handler))),
      port_(listener_->port()) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::start() { listener_->start(); }

void HttpServer::stop() { listener_->stop(); }

}  // namespace twk::devbackend
