#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <optional>

#include <boost/asio/awaitable.hpp>

#include "proxy/deadline.h"
#include "proxy/h2/client_session.h"
#include "proxy/h2/h1_bridge.h"
#include "proxy/h2/server_session.h"
#include "proxy/http_message.h"
#include "proxy/proxy_context.h"
#include "proxy/upstream_slot.h"

// Forwarding of one browser h2 stream that the filter allowed. Its request body goes on as
// fast as the upstream takes it, and the response as fast as the browser's window allows.
namespace twk::agent::h2 {

struct RelayOutcome {
  // An error page owed to the browser: nothing of a response has gone out.
  std::optional<Failure> failure;
  // Refused before the upstream processed any of it: another connection may take it.
  bool retry = false;
};

// Over a stream of an upstream h2 session: one Exchange per browser stream.
boost::asio::awaitable<RelayOutcome> relayToH2(ServerStream& stream, ClientSession& session,
                                               const Destination& dest, ProxyContext& ctx);

// As an HTTP/1.1 exchange on the open upstream connection in the slot, which this request has
// to itself; the exchange leaves it fit for the pool or closed. The fields that belong to one
// hop are dropped both ways and split cookies joined.
boost::asio::awaitable<RelayOutcome> relayToH1(ServerStream& stream,
                                               UpstreamSlot<TlsUpstream>& upstream,
                                               const Destination& dest, ProxyContext& ctx);

}  // namespace twk::agent::h2
