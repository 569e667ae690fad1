#pragma once

#include "twk/common/environment.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace twk::agent {

enum class Mode { Session, Certificate };

// Lowest protocol version accepted on one side of an intercepted flow.
enum class TlsMin { Unbounded, Tls1_0, Tls1_1, Tls1_2, Tls1_3 };

struct Options {
  Mode mode = Mode::Session;
  int listenPort = common::kDefaultAgentListenPort;
  int flowDetail = 1;
  bool http3 = false;
  bool showHost = false;
  std::filesystem::path confdir;
  TlsMin clientMin = TlsMin::Tls1_2;
  TlsMin serverMin = TlsMin::Tls1_2;
  std::vector<std::string> ignoreHosts;
};

// Raised for anything the command line gets wrong; main turns it into exit status 2.
class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the session-mode or certificate-mode command line (without argv[0]).
Options parseOptions(const std::vector<std::string>& args);

// OpenSSL's protocol constant for a minimum (0 means no lower bound).
int opensslVersion(TlsMin min);

}  // namespace twk::agent
