#pragma once

#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace twk::agent {

// The --ignore-hosts expressions: a CONNECT whose "host" or "host:port" any of them finds is
// tunnelled without interception.
class IgnoreHosts {
 public:
  IgnoreHosts() = default;
  explicit IgnoreHosts(const std::vector<std::string>& patterns);

  static bool isValidPattern(const std::string& pattern);

  bool matches(std::string_view host, unsigned short port) const;

 private:
  std::vector<std::regex> patterns_;
};

}  // namespace twk::agent
