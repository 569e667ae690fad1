#include "proxy/http_message.h"

namespace twk::agent {

namespace http = boost::beast::http;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> commaTokens(std::string_view value) {
  std::vector<std::string> out;
  while (!value.empty()) {
    auto comma = value.find(',');
    auto token = trim(value.substr(0, comma));
    if (!token.empty()) out.push_back(lower(token));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

std::optional<std::pair<std::string, unsigned short>> splitHostPort(std::string_view text, unsigned short defaultPort) {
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
    auto colon = text.rfind(':');
    if (colon != std::string_view::npos) {
      host = std::string(text.substr(0, colon));
      portText = text.substr(colon + 1);
    } else {
      host = std::string(text);
    }
  }
  if (host.empty()) return std::nullopt;
  for (char c : host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@' || c == '?' || c == '#') return std::nullopt;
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
  return std::make_pair(lower(host), static_cast<unsigned short>(port));
}

std::optional<Destination> parseAbsoluteHttp(std::string_view target) {
  constexpr std::string_view kScheme = "http://";
  if (target.size() < kScheme.size() || lower(target.substr(0, kScheme.size())) != kScheme) return std::nullopt;
  auto rest = target.substr(kScheme.size());
  auto slash = rest.find_first_of("/?");
  auto authority = rest.substr(0, slash);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  auto hp = splitHostPort(authority, 80);
  if (!hp) return std::nullopt;
  Destination d{hp->first, hp->second, "/"};
  if (slash != std::string_view::npos) {
    d.target = rest[slash] == '?' ? "/" + std::string(rest.substr(slash)) : std::string(rest.substr(slash));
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
  for (const auto& t : commaTokens(f[http::field::connection])) hasToken = hasToken || t == "upgrade";
  bool websocket = false;
  for (const auto& t : commaTokens(up->value())) websocket = websocket || t == "websocket";
  return hasToken && websocket;
}

void stripHopByHop(http::fields& f, bool keepUpgrade) {
  std::vector<std::string> named;
  for (auto it = f.find(http::field::connection); it != f.end() && it->name() == http::field::connection; ++it) {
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
