#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace twk::testing {

// A certificate's subject, entry by entry: {{"O", "Example"}, {"CN", "Root"}}.
using Subject = std::vector<std::pair<std::string, std::string>>;

// A server certificate issued by a TestCa, with its key.
struct TestLeaf {
  std::string certPem;   // the leaf alone
  std::string chainPem;  // leaf then CA, as a server presents it
  std::string keyPem;    // PKCS#8
};

// A self-signed certificate authority of a test's own: a fresh P-256 key and
// a certificate valid from an hour ago (so clocks a little apart agree) for
// thirty days.
class TestCa {
 public:
  explicit TestCa(const std::string& commonName);
  // An empty subject makes a certificate without any name.
  explicit TestCa(const Subject& subject);

  const std::string& certPem() const { return certPem_; }
  const std::string& keyPem() const { return keyPem_; }
  std::vector<std::uint8_t> certDer() const;

  // A server certificate for every name in `hosts`, the first also its
  // common name.
  TestLeaf issueServer(const std::vector<std::string>& hosts) const;

 private:
  std::string certPem_;
  std::string keyPem_;
};

// `text` with every LF made CR LF, as some tools write PEM.
std::string withCrLf(const std::string& text);

}  // namespace twk::testing
