#pragma once

#include "launcher/child_process.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace twk::daemon::test {

// The development backend as a process, on a port of its own choosing, its
// store under `dir`.
class DevBackend {
 public:
  DevBackend(std::filesystem::path binary, std::filesystem::path dir);
  ~DevBackend();
  DevBackend(const DevBackend&) = delete;
  DevBackend& operator=(const DevBackend&) = delete;

  // Starts it and waits until it says where it listens.
  bool start();
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string logs();
  // How often `fragment` (a request line, say) is in its log.
  int requests(const std::string& fragment);

  // The demo account's token.
  std::string login();
  // A working session's template; its id, empty when refused.
  std::string createTemplate(const std::string& token, const std::vector<std::string>& blocked,
                             const std::vector<std::string>& allowed = {});

 private:
  void collect();
  std::string call(const std::string& method, const std::string& target, const std::string& token,
                   const std::string& body, std::map<std::string, std::string>* headers = nullptr);

  std::filesystem::path binary_;
  std::filesystem::path dir_;
  std::shared_ptr<ChildProcess> process_;
  int out_ = -1, err_ = -1;
  std::uint16_t port_ = 0;
  std::string logs_;
};

}  // namespace twk::daemon::test
