#include "cli/options.h"

#include <charconv>
#include <openssl/ssl.h>

#include "proxy/ignore_hosts.h"

namespace twk::agent {
namespace {

int parsePort(const std::string& text) {
  int port = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535) {
    throw OptionError("invalid port: " + text);
  }
  return port;
}

bool parseBool(const std::string& key, const std::string& value) {
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  throw OptionError("invalid value for " + key + ": " + value);
}

TlsMin parseTlsMin(const std::string& key, const std::string& value) {
  if (value == "UNBOUNDED") return TlsMin::Unbounded;
  if (value == "TLS1") return TlsMin::Tls1_0;
  if (value == "TLS1_1") return TlsMin::Tls1_1;
  if (value == "TLS1_2") return TlsMin::Tls1_2;
  if (value == "TLS1_3") return TlsMin::Tls1_3;
  throw OptionError("invalid value for " + key + ": " + value);
}

void applySet(Options& options, const std::string& assignment) {
  auto eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0)
    throw OptionError("--set expects key=value, got: " + assignment);
  std::string key = assignment.substr(0, eq);
  std::string value = assignment.substr(eq + 1);
  if (key == "confdir") {
    if (value.empty()) throw OptionError("confdir must not be empty");
    options.confdir = value;
  } else if (key == "flow_detail") {
    int level = -1;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), level);
    if (ec != std::errc{} || end != value.data() + value.size() || level < 0 || level > 4) {
      throw OptionError("invalid value for flow_detail: " + value);
    }
    options.flowDetail = level;
  } else if (key == "http3") {
    options.http3 = parseBool(key, value);
  } else if (key == "tls_version_client_min") {
    options.clientMin = parseTlsMin(key, value);
  } else if (key == "tls_version_server_min") {
    options.serverMin = parseTlsMin(key, value);
  } else {
    throw OptionError("unknown setting: " + key);
  }
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
  Options options;
  bool haveMode = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw OptionError("missing value for " + arg);
      return args[++i];
    };
    if (arg == "--mode") {
      const std::string& mode = value();
      // "local" is the capture mode of a focus session; "regular" is only used to make the root.
      if (mode == "local") {
        options.mode = Mode::Session;
      } else if (mode == "regular") {
        options.mode = Mode::Certificate;
      } else {
        throw OptionError("unknown mode: " + mode);
      }
      haveMode = true;
    } else if (arg == "--listen-port" || arg == "-p") {
      options.listenPort = parsePort(value());
    } else if (arg == "--set") {
      applySet(options, value());
    } else if (arg == "--ignore-hosts") {
      const std::string& pattern = value();
      if (!IgnoreHosts::isValidPattern(pattern))
        throw OptionError("invalid --ignore-hosts expression: " + pattern);
      options.ignoreHosts.push_back(pattern);
    } else if (arg == "--showhost") {
      options.showHost = true;
    } else {
      throw OptionError("unknown option: " + arg);
    }
  }
  if (!haveMode) throw OptionError("missing --mode");
  if (options.confdir.empty()) throw OptionError("missing --set confdir=<directory>");
  return options;
}

int opensslVersion(TlsMin min) {
  switch (min) {
    case TlsMin::Unbounded:
      return 0;
    case TlsMin::Tls1_0:
      return TLS1_VERSION;
    case TlsMin::Tls1_1:
      return TLS1_1_VERSION;
    case TlsMin::Tls1_2:
      return TLS1_2_VERSION;
    case TlsMin::Tls1_3:
      return TLS1_3_VERSION;
  }
  return TLS1_2_VERSION;
}

}  // namespace twk::agent
