#include "proxy/http_message.h"

#include "twk/common/text.h"

#include <charconv>
#include <cstdint>

namespace twk::agent {

namespace http = boost::beast::http;

namespace {

// Optional white space around header values: spaces and tabs only.
std::string_view trimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> commaTokens(std::string_view value) {
  std::vector<std::string> out;
  while (!value.empty()) {
    auto comma = value.find(',');
    auto token = trimOws(value.substr(0, comma));
    if (!token.empty()) out.push_back(common::asciiLower(token));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}

bool isTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

// The elements of every field line of one name, in order; empty elements are left out.
std::vector<std::string_view> listElements(const http::fields& f, http::field name) {
  std::vector<std::string_view> out;
  auto [first, last] = f.equal_range(name);
  for (auto it = first; it != last; ++it) {
    std::string_view value = it->value();
    while (true) {
      auto comma = value.find(',');
      auto element = trimOws(value.substr(0, comma));
      if (!element.empty()) out.push_back(element);
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> checkRequestFraming(http::fields& f, unsigned version,
                                               bool parsedChunked) {
  const bool hasTransferEncoding = f.count(http::field::transfer_encoding) > 0;
  const bool hasContentLength = f.count(http::field::content_length) > 0;
  if (hasTransferEncoding) {
    // Refused rather than dropping Content-Length: a sender of both is confused or attacking.
    if (hasContentLength) return "Transfer-Encoding together with Content-Length";
    if (version < 11) return "Transfer-Encoding in an HTTP/1.0 request";
    const auto codings = listElements(f, http::field::transfer_encoding);
    bool ok = parsedChunked && !codings.empty() && common::asciiLower(codings.back()) == "chunked";
    for (std::size_t i = 0; ok && i < codings.size(); ++i) {
      // Chunked may be applied once only, and a folded or parameterised value is not a coding
      // every hop reads alike.
      ok = isToken(codings[i]) &&
           (i + 1 == codings.size() || common::asciiLower(codings[i]) != "chunked");
    }
    if (!ok) return "a Transfer-Encoding whose final coding is not chunked";
    // One field line: the serializer reads only the first when it frames the body.
    std::string joined;
    for (auto coding : codings) joined.append(joined.empty() ? "" : ", ").append(coding);
    f.set(http::field::transfer_encoding, joined);
    return std::nullopt;
  }
  if (hasContentLength) {
    std::optional<std::uint64_t> length;
    for (auto element : listElements(f, http::field::content_length)) {
      std::uint64_t value = 0;
      auto [end, ec] = std::from_chars(element.data(), element.data() + element.size(), value);
      if (ec != std::errc{} || end != element.data() + element.size() ||
          (length && *length != value)) {
        return "differing or malformed Content-Length values";
      }
      length = value;
    }
    if (!length) return "an empty Content-Length";
    f.set(http::field::content_length, std::to_string(*length));
  }
  return std::nullopt;
}

std::string canonicalHost(std::string_view name) {
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  return common::asciiLower(name);
}

std::optional<std::pair<std::string, unsigned short>> splitHostPort(std::string_view text,
                                                                    unsigned short defaultPort) {
  std::string host;
  std::string_view portText;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = std::string(text.substr(1, close - 1));
    auto rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      portText = rest.substr(1);
    }
  } else {
    // A name without brackets holds no colon: "a:1:2" is no host and port.
    auto colon = text.find(':');
    if (colon != std::string_view::npos) {
      host = std::string(text.substr(0, colon));
      portText = text.substr(colon + 1);
    } else {
      host = std::string(text);
    }
  }
  host = canonicalHost(host);
  // Only one dot ends a name: "." and "name.." name nothing.
  if (host.empty() || host.back() == '.') return std::nullopt;
  for (char c : host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@' || c == '?' || c == '#')
      return std::nullopt;
  }
  unsigned long port = defaultPort;
  if (!portText.empty()) {
    if (portText.size() > 5) return std::nullopt;
    port = 0;
    for (char c : portText) {
      if (c < '0' || c > '9') return std::nullopt;
      port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
  }
  return std::make_pair(std::move(host), static_cast<unsigned short>(port));
}

std::optional<Destination> parseAbsoluteHttp(std::string_view target) {
  constexpr std::string_view kScheme = "http://";
  if (target.size() < kScheme.size() ||
      common::asciiLower(target.substr(0, kScheme.size())) != kScheme)
    return std::nullopt;
  auto rest = target.substr(kScheme.size());
  auto slash = rest.find_first_of("/?");
  auto authority = rest.substr(0, slash);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  auto hp = splitHostPort(authority, 80);
  if (!hp) return std::nullopt;
  Destination d{hp->first, hp->second, "/", ""};
  if (slash != std::string_view::npos) {
    d.target = rest[slash] == '?' ? "/" + std::string(rest.substr(slash))
                                  : std::string(rest.substr(slash));
  }
  return d;
}

std::string_view pathOf(std::string_view target) {
  if (target.empty() || target.front() != '/') {
    // An absolute-form target inside a tunnel: keep what follows the authority.
    auto scheme = target.find("://");
    if (scheme == std::string_view::npos) return "/";
    auto slash = target.find('/', scheme + 3);
    return slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  return target;
}

bool isWebSocketUpgrade(const http::fields& f) {
  auto up = f.find(http::field::upgrade);
  if (up == f.end()) return false;
  bool hasToken = false;
  for (const auto& t : commaTokens(f[http::field::connection]))
    hasToken = hasToken || t == "upgrade";
  bool websocket = false;
  for (const auto& t : commaTokens(up->value())) websocket = websocket || t == "websocket";
  return hasToken && websocket;
}

void stripHopByHop(http::fields& f, bool keepUpgrade) {
  std::vector<std::string> named;
  for (auto it = f.find(http::field::connection);
       it != f.end() && it->name() == http::field::connection; ++it) {
    for (auto& t : commaTokens(it->value())) named.push_back(t);
  }
  for (const auto& t : named) {
    if (keepUpgrade && t == "upgrade") continue;
    if (t == "transfer-encoding" || t == "content-length" || t == "host") continue;
    f.erase(t);
  }
  f.erase(http::field::connection);
  f.erase(http::field::proxy_connection);
  f.erase(http::field::keep_alive);
  f.erase(http::field::proxy_authorization);
  f.erase(http::field::proxy_authenticate);
  f.erase(http::field::te);
  f.erase(http::field::trailer);
  if (keepUpgrade) {
    f.set(http::field::connection, "Upgrade");
  } else {
    f.erase(http::field::upgrade);
  }
}

}  // namespace twk::agent
