#include "proxy/transparent/splice_choice.h"

namespace twk::agent::transparent {

TlsHandling chooseTlsHandling(const Policy& policy, const IgnoreHosts& ignoreHosts,
                              const ClientHello& hello, const std::string& name,
                              unsigned short port) {
  if (hello.encryptedName) return TlsHandling::Intercept;
  // The forward proxy matches IPv6 literals in brackets, as CONNECT writes them.
  const std::string matchName = name.find(':') != std::string::npos ? "[" + name + "]" : name;
  if (ignoreHosts.matches(matchName, port)) return TlsHandling::Splice;
  if (!policy.allowsAllOf(name)) return TlsHandling::Intercept;
  return TlsHandling::Probe;
}

bool certificateAllowsSplice(const Policy& policy, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (!policy.allowsAllCoveredBy(name)) return false;
  }
  return true;
}

}  // namespace twk::agent::transparent
