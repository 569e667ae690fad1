#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cert/openssl_ptr.h"
#include "cert/root_ca.h"

namespace twk::agent::test {

// A certificate authority of the test's own, standing in for a public CA upstream.
struct TestCa {
  RootCa root;
  std::string certPem;
};

TestCa makeTestCa(const std::string& commonName);

struct ServerIdentity {
  std::string certPem;  // leaf then CA
  std::string keyPem;
};

// A server certificate for every name in hosts, issued by ca.
ServerIdentity makeServerIdentity(const TestCa& ca, const std::vector<std::string>& hosts);

void writeText(const std::filesystem::path& path, const std::string& text);
std::string readText(const std::filesystem::path& path);

}  // namespace twk::agent::test
