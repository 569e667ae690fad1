#include "proxy/transparent/client_hello.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace twk::agent::transparent {
namespace {

constexpr unsigned char kHandshakeRecord = 22;
constexpr unsigned char kClientHelloType = 1;
constexpr std::size_t kMaxRecordBody = 16 * 1024;  // RFC 8446 section 5.1
constexpr unsigned kServerNameExtension = 0;
constexpr unsigned kEncryptedClientHelloExtension = 0xfe0d;
constexpr unsigned char kHostNameType = 0;
constexpr std::size_t kMaxHostName = 255;

// Reads big-endian fields off the front of a byte range; any read past its end spoils it.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  bool empty() const { return bytes_.empty(); }

  unsigned number(std::size_t width) {
    if (!take(width)) return 0;
    unsigned n = 0;
    for (std::size_t i = 0; i < width; ++i) n = n << 8 | static_cast<unsigned char>(taken_[i]);
    return n;
  }

  std::string_view bytes(std::size_t n) { return take(n) ? taken_ : std::string_view{}; }

  // A field prefixed with its length in `width` bytes.
  std::string_view field(std::size_t width) { return bytes(number(width)); }
  Cursor vector(std::size_t width) { return Cursor(field(width)); }

 private:
  bool take(std::size_t n) {
    if (!ok_ || bytes_.size() < n) {
      ok_ = false;
      return false;
    }
    taken_ = bytes_.substr(0, n);
    bytes_.remove_prefix(n);
    return true;
  }

  std::string_view bytes_;
  std::string_view taken_;
  bool ok_ = true;
};

// A DNS name as a client may put it in server_name: labels of letters, digits, '-' and '_'.
std::optional<std::string> hostName(std::string_view raw) {
  // A fully qualified name's dot is not sent by the book, but names the same host.
  if (raw.size() > 1 && raw.back() == '.') raw.remove_suffix(1);
  if (raw.empty() || raw.size() > kMaxHostName || raw.front() == '.' || raw.back() == '.')
    return std::nullopt;
  std::string name;
  char previous = 0;
  for (char c : raw) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '.' && previous == '.') return std::nullopt;
    if (!std::isalnum(u) && c != '-' && c != '_' && c != '.') return std::nullopt;
    name += static_cast<char>(std::tolower(u));
    previous = c;
  }
  return name;
}

// RFC 6066 section 3: a list of names, at most one of each type.
bool readServerName(Cursor body, ClientHello& hello) {
  Cursor list = body.vector(2);
  if (!body.ok() || !body.empty() || list.empty()) return false;
  while (!list.empty()) {
    const unsigned type = list.number(1);
    const std::string_view name = list.field(2);
    if (!list.ok()) return false;
    if (type != kHostNameType) continue;
    if (hello.serverName) return false;
    hello.serverName = hostName(name);
    if (!hello.serverName) return false;
  }
  return true;
}

}  // namespace

ClientHelloReader::Status ClientHelloReader::feed(std::span<const unsigned char> bytes) {
  while (status_ == Status::NeedMore && !bytes.empty()) {
    if (bytesSeen_ + bytes.size() > kMaxClientHelloBytes) {
      status_ = Status::TooLarge;
      break;
    }
    if (recordLeft_ == 0) {
      const std::size_t n = std::min(sizeof header_ - headerHave_, bytes.size());
      std::copy_n(bytes.begin(), n, header_ + headerHave_);
      headerHave_ += n;
      bytesSeen_ += n;
      bytes = bytes.subspan(n);
      if (headerHave_ == sizeof header_) status_ = takeRecordHeader();
      continue;
    }
    const std::size_t n = std::min(recordLeft_, bytes.size());
    message_.append(reinterpret_cast<const char*>(bytes.data()), n);
    recordLeft_ -= n;
    bytesSeen_ += n;
    bytes = bytes.subspan(n);
    if (message_.size() >= 4) {
      const std::size_t length =
          (static_cast<std::size_t>(static_cast<unsigned char>(message_[1])) << 16) |
          static_cast<unsigned char>(message_[2]) << 8 | static_cast<unsigned char>(message_[3]);
      if (static_cast<unsigned char>(message_[0]) != kClientHelloType) {
        status_ = Status::Malformed;
      } else if (4 + length > kMaxClientHello) {
        status_ = Status::TooLarge;
      } else if (message_.size() >= 4 + length) {
        // A record may hold more after the hello; none of it is ours to judge.
        message_.resize(4 + length);
        status_ = parseMessage();
      }
    }
  }
  return status_;
}

ClientHelloReader::Status ClientHelloReader::takeRecordHeader() {
  headerHave_ = 0;
  const std::size_t length = static_cast<std::size_t>(header_[3]) << 8 | header_[4];
  if (header_[0] != kHandshakeRecord || header_[1] != 3)
    return firstRecord_ ? Status::NotTls : Status::Malformed;
  firstRecord_ = false;
  // Empty handshake records are forbidden (RFC 8446 section 5.1): they would let a peer keep
  // us reading without ever sending the hello.
  if (length == 0 || length > kMaxRecordBody) return Status::Malformed;
  recordLeft_ = length;
  return Status::NeedMore;
}

ClientHelloReader::Status ClientHelloReader::parseMessage() {
  Cursor body(std::string_view(message_).substr(4));
  body.number(2);  // legacy_version
  body.bytes(32);  // random
  const std::string_view sessionId = body.field(1);
  const std::string_view suites = body.field(2);
  const std::string_view compression = body.field(1);
  if (!body.ok() || sessionId.size() > 32 || suites.empty() || suites.size() % 2 != 0 ||
      compression.empty())
    return Status::Malformed;
  if (body.empty()) return Status::Complete;  // no extensions at all
  Cursor extensions = body.vector(2);
  if (!body.ok() || !body.empty()) return Status::Malformed;
  std::set<unsigned> seen;
  while (!extensions.empty()) {
    const unsigned type = extensions.number(2);
    Cursor data = extensions.vector(2);
    if (!extensions.ok()) return Status::Malformed;
    // Each extension at most once (RFC 8446 section 4.2); a second name could say otherwise.
    if (!seen.insert(type).second) return Status::Malformed;
    if (type == kServerNameExtension && !readServerName(data, hello_)) return Status::Malformed;
    if (type == kEncryptedClientHelloExtension) hello_.encryptedName = true;
  }
  return Status::Complete;
}

}  // namespace twk::agent::transparent
