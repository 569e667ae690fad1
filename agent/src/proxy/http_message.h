#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/beast/http/fields.hpp>

namespace twk::agent {

// Where one request goes: the host as the client named it, the port, and the origin-form target.
// A redirected connection also carries the address it was going to, which is then used
// instead of resolving the host.
struct Destination {
  std::string host;
  unsigned short port = 0;
  std::string target;
  std::string address;
  // The pools and sessions look a request's upstream up by it several times: it is made once.
  // Only the target may change once it has been asked for.
  const std::string& key() const {
    if (keyCache.empty()) {
      keyCache = host + ":" + std::to_string(port);
      if (!address.empty()) keyCache += "@" + address;
    }
    return keyCache;
  }
  // A host with a colon is an IPv6 literal and needs brackets in authorities and expressions.
  std::string authority(unsigned short defaultPort) const {
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return port == defaultPort ? h : h + ":" + std::to_string(port);
  }
  mutable std::string keyCache = {};
};

// A host name as the policy, the leaves and the block page take it: lower-cased, without the
// trailing dot of a fully qualified name ("Example.COM." is "example.com").
std::string canonicalHost(std::string_view name);

// "host:port" or "[v6]:port" (host as canonicalHost gives it); nullopt when malformed.
std::optional<std::pair<std::string, unsigned short>> splitHostPort(std::string_view text,
                                                                    unsigned short defaultPort);

// "http://host[:port]/path?q" into a destination; nullopt for anything else.
std::optional<Destination> parseAbsoluteHttp(std::string_view target);

// The path (with query) of an origin-form or absolute-form target.
std::string_view pathOf(std::string_view target);

// Why the body framing of a request head cannot be relied on, or nothing (RFC 9112 section
// 6.3). A parser and the next hop that split the stream differently would let a body carry a
// second request past the filter, so anything doubtful is refused: a Transfer-Encoding whose
// final coding is not "chunked" (or that the parser did not take as chunked), one beside a
// Content-Length, one in an HTTP/1.0 request, and differing Content-Length values. What
// passes is left in one field line each, since the serializer frames the body by the first.
std::optional<std::string> checkRequestFraming(boost::beast::http::fields& f, unsigned version,
                                               bool parsedChunked);

bool isWebSocketUpgrade(const boost::beast::http::fields& f);

// Removes the fields that belong to one hop (RFC 9110 section 7.6.1); an allowed upgrade keeps
// its Upgrade and Connection fields.
void stripHopByHop(boost::beast::http::fields& f, bool keepUpgrade);

}  // namespace twk::agent
