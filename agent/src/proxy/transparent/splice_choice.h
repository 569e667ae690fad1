#pragma once

#include <string>
#include <vector>

#include "filter/policy.h"
#include "proxy/ignore_hosts.h"
#include "proxy/transparent/client_hello.h"

namespace twk::agent::transparent {

// What becomes of a redirected TLS connection once its ClientHello is read.
enum class TlsHandling {
  Splice,     // its bytes go to the original destination untouched
  Probe,      // splice unless the site's certificate covers a blocked name
  Intercept,  // served with a leaf of our root, every request judged
};

// Splicing lets programs with trust stores of their own reach allowed sites; it is only for
// names the policy would never block on any path. An encrypted ClientHello hides the real name
// behind the one it shows, so it is always intercepted: the browser then retries without.
// Ignored hosts are spliced as the forward proxy tunnels them. `name` is the hello's server
// name or, when it has none, the destination address.
TlsHandling chooseTlsHandling(const Policy& policy, const IgnoreHosts& ignoreHosts,
                              const ClientHello& hello, const std::string& name,
                              unsigned short port);

// Whether a connection whose site presented a certificate with these names (DNS names, IP
// addresses, common names) may be spliced: a browser sends requests for every name the
// certificate covers over one HTTP/2 connection, so none of them may be blocked.
bool certificateAllowsSplice(const Policy& policy, const std::vector<std::string>& names);

}  // namespace twk::agent::transparent
