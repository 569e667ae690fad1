#pragma once

#include "util/asio.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace twk::daemon {

struct NftOutcome {
  int status = 0;         // the program's exit status; 127 when it could not run
  std::string errorText;  // what it wrote on standard error, cut at kMaxNftErrorBytes
  bool ok() const { return status == 0; }
};

// nft says a lot about a script it refuses; a log line needs the first of it.
inline constexpr std::size_t kMaxNftErrorBytes = 2048;

// How the redirector talks to nftables: one script, applied as one
// transaction or not at all.
class NftablesProtocol {
 public:
  virtual ~NftablesProtocol() = default;
  virtual Awaitable<NftOutcome> apply(std::string script) = 0;
};

// The nft program, given the script on standard input (`nft -f -`).
class NftProgram final : public NftablesProtocol {
 public:
  // A hung nft (the netlink socket busy) must not hold a session's start.
  static constexpr std::chrono::seconds kTimeLimit{10};
  // Written whole before nft runs, so it has to fit the pipe.
  static constexpr std::size_t kMaxScriptBytes = 32 * 1024;

  // `program`: a path, or a name looked up on PATH.
  explicit NftProgram(std::string program) : program_(std::move(program)) {}

  Awaitable<NftOutcome> apply(std::string script) override;

 private:
  std::string program_;
};

}  // namespace twk::daemon
