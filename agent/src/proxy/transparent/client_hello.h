#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace twk::agent::transparent {

// The ClientHello message is read whole before anything is decided. Real ones stay far below
// this (a post-quantum key share makes about 2 KiB); a larger one is refused without reading on.
inline constexpr std::size_t kMaxClientHello = 64 * 1024;  // handshake header included
// Bytes as sent, record headers and all: records of a few bytes each cost five more per record,
// so a hello cut that small is refused well before its own limit.
inline constexpr std::size_t kMaxClientHelloBytes = 2 * kMaxClientHello;

// What a ClientHello tells before any key is agreed.
struct ClientHello {
  std::optional<std::string> serverName;  // the host_name of server_name, lower-cased
  bool encryptedName = false;             // encrypted_client_hello: the real name is hidden
};

// Reassembles the first handshake message of a TLS connection from the bytes as they arrive,
// over any number of records and reads, and reads its server name. Nothing of the input is
// kept but the message itself.
class ClientHelloReader {
 public:
  enum class Status {
    NeedMore,  // nothing wrong so far
    Complete,  // hello() holds the message's facts; later bytes belong to the connection
    NotTls,    // the first record is no TLS handshake record at all
    Malformed,
    TooLarge,  // past kMaxClientHello or kMaxClientHelloBytes
  };

  // Takes the next bytes of the connection; once the status is final, more bytes change nothing.
  Status feed(std::span<const unsigned char> bytes);
  Status status() const { return status_; }
  const ClientHello& hello() const { return hello_; }

 private:
  Status takeRecordHeader();
  Status parseMessage();

  Status status_ = Status::NeedMore;
  std::size_t bytesSeen_ = 0;
  unsigned char header_[5] = {};
  std::size_t headerHave_ = 0;
  std::size_t recordLeft_ = 0;  // body bytes of the current record still to come
  bool firstRecord_ = true;
  std::string message_;  // the handshake message so far, without record framing
  ClientHello hello_;
};

}  // namespace twk::agent::transparent
