#include "proxy/ignore_hosts.h"

namespace twk::agent {
namespace {

// The daemon's expressions are written for a regex dialect with inline "(?i)"; host names are
// case-insensitive anyway, so every expression is compiled ignoring case and the flag is dropped.
std::regex compile(const std::string& pattern) {
  std::string body = pattern;
  if (body.rfind("(?i)", 0) == 0) body.erase(0, 4);
  return std::regex(body, std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
}

}  // namespace

IgnoreHosts::IgnoreHosts(const std::vector<std::string>& patterns) {
  for (const auto& p : patterns) patterns_.push_back(compile(p));
}

bool IgnoreHosts::isValidPattern(const std::string& pattern) {
  try {
    compile(pattern);
    return true;
  } catch (const std::regex_error&) {
    return false;
  }
}

bool IgnoreHosts::matches(std::string_view host, unsigned short port) const {
  std::string bare(host);
  std::string withPort = bare + ":" + std::to_string(port);
  for (const auto& re : patterns_) {
    if (std::regex_search(bare, re) || std::regex_search(withPort, re)) return true;
  }
  return false;
}

}  // namespace twk::agent
