#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <openssl/ssl.h>

struct nghttp2_session;

namespace twk::agent::test {

// A small blocking h2 client, built on nghttp2, for a browser's side of the agent: CONNECT on
// the proxy port, TLS trusting the given root, then h2 if the agent chose it by ALPN. Nothing
// happens between calls: runUntil() moves the frames.
class TestH2Client {
 public:
  using Fields = std::vector<std::pair<std::string, std::string>>;

  struct Response {
    unsigned status = 0;
    Fields fields;
    std::string body;
    bool ended = false;           // END_STREAM arrived
    bool closed = false;          // the stream is gone (ended, or reset by either side)
    std::uint32_t resetCode = 0;  // the RST_STREAM code when it was reset
  };

  TestH2Client(unsigned short proxyPort, const std::string& host, unsigned short port,
               const std::filesystem::path& rootCert,
               const std::vector<std::string>& alpn = {"h2", "http/1.1"});
  // The same over a connection of the caller's own (taken over), as a browser whose traffic is
  // redirected makes it: straight to the site's address.
  TestH2Client(int connectedFd, const std::string& host, const std::filesystem::path& rootCert,
               const std::vector<std::string>& alpn = {"h2", "http/1.1"});
  ~TestH2Client();
  TestH2Client(const TestH2Client&) = delete;
  TestH2Client& operator=(const TestH2Client&) = delete;

  // What ALPN settled on ("" for nothing).
  std::string protocol() const;

  // A new request stream; the body, when given, follows in DATA frames. With bodyEnds false the
  // stream stays open after it, as an upload that stalls.
  std::int32_t submit(const std::string& method, const std::string& authority,
                      const std::string& path, const Fields& fields = {},
                      std::optional<std::string> body = std::nullopt, bool bodyEnds = true);
  void reset(std::int32_t id, std::uint32_t code);
  // Bytes written as they are, past nghttp2: for frames it would never send.
  void sendRaw(const std::string& bytes);

  // Exchanges frames until condition holds (true) or the time-out passes or the agent closes
  // the connection first (false).
  bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
  bool runUntilClosed(std::int32_t id, std::chrono::milliseconds timeout);

  const Response& response(std::int32_t id) { return responses_[id]; }
  bool goawayReceived() const { return goaway_.has_value(); }
  std::uint32_t goawayCode() const { return goaway_.value_or(0); }
  bool connectionClosed() const { return closed_; }

  struct Callbacks;

 private:
  void startTls(const std::string& host, const std::filesystem::path& rootCert,
                const std::vector<std::string>& alpn);
  void flush();

  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, Response> responses_;
  std::map<std::int32_t, std::pair<std::string, std::size_t>> uploads_;  // body, bytes sent
  std::map<std::int32_t, bool> stalls_;                                  // uploads that never end
  std::optional<std::uint32_t> goaway_;
  bool closed_ = false;
};

}  // namespace twk::agent::test
