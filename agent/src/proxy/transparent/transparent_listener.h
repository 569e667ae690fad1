#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <list>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "proxy/engine_pool.h"
#include "proxy/proxy_context.h"
#include "proxy/transparent/certificate_probe.h"

namespace twk::agent::transparent {

// Where the redirector sends the session user's new web connections, on 127.0.0.1 and ::1.
// Each connection's original destination comes from netfilter and its name from the TLS
// ClientHello (port 443) or each request's Host field (port 80); from there it is served like
// the forward proxy's flows (judged, blocked, intercepted or spliced), upstream always to the
// address the client was going to. Connections that were not redirected, or were going to the
// agent itself, are closed.
class TransparentListener {
 public:
  TransparentListener(EnginePool& pool, std::shared_ptr<ProxyContext> ctx);

  // Binds both addresses and starts accepting; throws on failure. A host without IPv6 has no
  // such connections to redirect either: there ::1 is left out. agentPorts are the agent's
  // other loopback ports. Called before the pool starts.
  void listen(unsigned short port, const std::vector<unsigned short>& agentPorts);

  // Stops accepting. Safe from any thread once.
  void close();

 private:
  boost::asio::awaitable<void> accept(boost::asio::ip::tcp::acceptor& acceptor);
  boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket);

  EnginePool& pool_;
  std::shared_ptr<ProxyContext> ctx_;
  CertificateProbe probe_;
  std::vector<unsigned short> agentPorts_;
  std::list<boost::asio::ip::tcp::acceptor> acceptors_;
};

// The text of TWK_AGENT_TRANSPARENT_PORT as a port (1 to 65535); throws std::invalid_argument.
unsigned short parseTransparentPort(const std::string& text);

}  // namespace twk::agent::transparent
