#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>

#include "proxy/deadline.h"
#include "proxy/h2/client_session.h"
#include "proxy/http_message.h"
#include "proxy/proxy_context.h"

namespace twk::agent::h2 {

// An error page the caller still owes the client (nothing of a response has gone out); the
// connection may stay when the request was read whole.
struct Failure {
  boost::beast::http::status status;
  std::string title;
  std::string detail;
};

// The error page for a stream that ended without a response.
Failure failureFor(StreamError error, const std::string& host);

// Whether a response to this method with this status carries no body.
bool isBodyless(boost::beast::http::verb method, unsigned status);

// The flow-detail event line of an intercepted exchange, when flow detail is on.
void noteFlow(ProxyContext& ctx, std::string_view method, const Destination& dest, unsigned status,
              unsigned short defaultPort = 443);

// A response whose head was out when the site's side of it failed, for the decision record.
void noteCut(ProxyContext& ctx, const std::string& host);

struct BridgeOutcome {
  bool keep = false;  // the client connection may carry another request
  std::optional<Failure> failure;
  bool retry = false;  // refused before any of it was processed: another connection may take it
};

// What the HTTP/1.1 exchange already settled before the request goes out.
struct ClientRequest {
  unsigned version = 11;
  bool keepAlive = true;
  bool expectContinue = false;  // we owe the client "100 Continue" before it sends the body
};

// Carries one HTTP/1.1 request from an intercepted client over a stream of an upstream h2
// session and relays the answer as HTTP/1.1. The request head was judged by the policy and
// stripped of its hop-by-hop fields already; the body follows from the client as the stream's
// window allows, and the response's as fast as the client takes it. Each read and write on the
// client runs under clientDeadline; none while the upstream is awaited.
template <class Client>
boost::asio::awaitable<BridgeOutcome> forwardOverH2(
    Client& client, Deadline& clientDeadline, boost::beast::flat_buffer& clientBuffer,
    boost::beast::http::request_parser<boost::beast::http::buffer_body>& parser,
    const Destination& dest, const ClientRequest& request, ClientSession& session,
    ProxyContext& ctx);

}  // namespace twk::agent::h2
