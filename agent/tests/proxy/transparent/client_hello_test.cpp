/*
 * Checks how ClientHelloReader turns the first bytes of a TLS connection into a server name and an
 * encrypted-hello flag, or into a status that refuses them. Small builders nest into each other:
 * length-prefixed fields make extensions, extensions make a handshake message, and the message is
 * cut into records, so each length stays consistent unless a case breaks it on purpose. OpenSSL
 * supplies hellos built independently of these helpers. The resulting bytes go through a fresh
 * reader in reads of a chosen size, and tables of cases compare the final status and, for whole
 * hellos, what was extracted.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <openssl/ssl.h>

#include "proxy/transparent/client_hello.h"

namespace twk::agent::transparent {
namespace {

using Status = ClientHelloReader::Status;
using namespace std::string_literals;

// Big-endian, as TLS writes its integers: be(300, 2) gives 0x01 0x2c. Bits that do not fit in
// `width` bytes are dropped silently, so callers must pick a width that holds the value.
std::string be(std::size_t value, std::size_t width) {
  std::string out(width, '\0');
  for (std::size_t i = 0; i < width; ++i)
    out[width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// The length prefix counts only the body, not itself: field("x", 2) is 00 01 78.
std::string field(const std::string& body, std::size_t width) {
  return be(body.size(), width) + body;
}

std::string extension(unsigned type, const std::string& data) {
  return be(type, 2) + field(data, 2);
}

// Three lengths are nested here: extension, name list, name. For "a.example" (9 bytes) they are
// 14, 12 and 9, and the whole extension takes 18 bytes. The single zero byte is the entry's type,
// host name.
std::string serverName(const std::string& name) {
  return extension(0, field(std::string(1, '\0') + field(name, 2), 2));
}

// A ClientHello message (handshake header included) with these extensions, padded with an
// extension of its own to `size` bytes when that is larger.
std::string helloMessage(const std::vector<std::string>& extensions, std::size_t size = 0,
                         const std::string& sessionId = std::string(32, 's')) {
  // With the default session id this comes to 75 bytes: version 2, random 32, session id 1 + 32,
  // cipher suites 2 + 4, compression methods 1 + 1. The session id's one-byte length can also
  // express 33, which a refusal case relies on.
  std::string body = "\x03\x03" + std::string(32, 'r') + field(sessionId, 1) +
                     field("\x13\x01\x13\x02", 2) + field(std::string(1, '\0'), 1);
  std::string all;
  for (const auto& e : extensions) all += e;
  // 4 is the handshake header (type and three-byte length), 2 the length of the extension block.
  const std::size_t unpadded = 4 + body.size() + 2 + all.size();
  if (size > unpadded) {
    // The subtraction is unsigned, so `size` must exceed the unpadded length by at least 4 when it
    // exceeds it at all. With no extensions the message is 81 bytes; for a size of 100 the padding
    // is 15, and 81 + 4 + 15 is 100.
    const std::size_t padding = size - unpadded - 4;  // the extension's own header
    all += extension(21, std::string(padding, '\0'));
  }
  // Written even when there are no extensions, as a block of length zero. Its length has two
  // bytes, which bounds the sizes that can be asked for.
  body += field(all, 2);
  return "\x01" + field(body, 3);
}

// The message cut into handshake records of at most `recordSize` body bytes.
std::string inRecords(const std::string& message, std::size_t recordSize = 16384) {
  std::string out;
  // The last record takes what is left. A 102-byte message in records of 7 becomes 15 records, 177
  // bytes with their five-byte headers. `recordSize` must not be 0, or the loop would not advance.
  for (std::size_t at = 0; at < message.size(); at += recordSize) {
    const std::string piece = message.substr(at, recordSize);
    out += "\x16\x03\x01" + field(piece, 2);
  }
  return out;
}

// What a real client sends: OpenSSL's first flight, with or without a name.
std::string opensslHello(const char* name) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  // The SSL object now owns both BIOs, so they are not freed separately below.
  SSL_set_bio(ssl, in, out);
  if (name) SSL_set_tlsext_host_name(ssl, name);
  // Expected to fail: it writes the ClientHello to `out`, then finds no reply in `in`. The result
  // is therefore not checked.
  SSL_connect(ssl);
  char* data = nullptr;
  const long n = BIO_get_mem_data(out, &data);
  // Copied before SSL_free, because `data` points into the memory of the BIO that goes with it.
  std::string bytes(data, static_cast<std::size_t>(n));
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  return bytes;
}

// Holds its own hello, since the reader it came from ends with read().
struct Outcome {
  Status status;
  ClientHello hello;
};

// Feeds the bytes in reads of `readSize` (0: all at once).
Outcome read(const std::string& bytes, std::size_t readSize = 0) {
  ClientHelloReader reader;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t step = readSize == 0 ? bytes.size() : readSize;
  // Stops at the first status other than NeedMore, so later reads are not fed. Bytes that share a
  // read with the end of the hello do reach the reader. Empty input skips the loop, leaving the
  // reader's initial status.
  for (std::size_t at = 0; at < bytes.size() && reader.status() == Status::NeedMore; at += step)
    reader.feed({data + at, std::min(step, bytes.size() - at)});
  return {reader.status(), reader.hello()};
}

// Expected names are in lower case and without a final dot, whatever the hello spelled. The
// encrypted flag is independent of the name: either can be present without the other.
TEST(ClientHelloReader, ReadsTheNameAndTheEncryptedHello) {
  const std::string named = helloMessage({serverName("Site.Example")});
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t readSize;
    std::optional<std::string> name;
    bool encrypted;
  };
  // Literals here that contain a zero byte need the s suffix; without it "\x00\x01" would turn
  // into an empty string.
  const std::vector<Case> cases = {
      {"a real client's name", opensslHello("www.Example.org"), 0, "www.example.org", false},
      {"a real client without a name", opensslHello(nullptr), 0, std::nullopt, false},
      {"one record", inRecords(named), 0, "site.example", false},
      {"a fully qualified name loses its dot",
       inRecords(helloMessage({serverName("Site.Example.")})), 0, "site.example", false},
      {"byte by byte", inRecords(named), 1, "site.example", false},
      {"records of one byte", inRecords(named, 1), 0, "site.example", false},
      {"records of 7 bytes in reads of 5", inRecords(named, 7), 5, "site.example", false},
      {"no extensions at all", inRecords(helloMessage({})), 0, std::nullopt, false},
      {"other name types are skipped",
       inRecords(helloMessage({extension(0, field("\x07" + field("x", 2), 2))})), 0, std::nullopt,
       false},
      {"an encrypted hello keeps its outer name",
       inRecords(helloMessage({serverName("public.example"), extension(0xfe0d, "\x00\x01"s)})), 0,
       "public.example", true},
      {"an encrypted hello without a name",
       inRecords(helloMessage({extension(0xfe0d, std::string(200, 'e'))})), 3, std::nullopt, true},
      {"bytes after the hello are not its business",
       inRecords(named) + "\x14\x03\x03\x00\x01\x01"s + "\x17\x03\x03\x00\x05"s + "early", 0,
       "site.example", false},
      {"the largest hello taken, in full records",
       inRecords(helloMessage({serverName("big.example")}, kMaxClientHello)), 0, "big.example",
       false},
      {"the largest hello taken, in records of 100 bytes",
       inRecords(helloMessage({serverName("big.example")}, kMaxClientHello), 100), 1000,
       "big.example", false},
  };
  for (const auto& c : cases) {
    const Outcome out = read(c.bytes, c.readSize);
    // Stops the test on a wrong status, since the fields compared next are only expected to be
    // filled once the hello is complete.
    ASSERT_EQ(out.status, Status::Complete) << c.what;
    EXPECT_EQ(out.hello.serverName, c.name) << c.what;
    EXPECT_EQ(out.hello.encryptedName, c.encrypted) << c.what;
  }
}

TEST(ClientHelloReader, RefusesWhatIsNoWholeHelloOfBoundedSize) {
  const std::string named = inRecords(helloMessage({serverName("site.example")}));
  // One byte over the limit, handshake header included. The case below passes only 9 bytes of it:
  // 5 of record header and 4 of handshake header, just enough to show the length.
  const std::string tooBig = helloMessage({serverName("big.example")}, kMaxClientHello + 1);
  std::string secondRecordAlert = inRecords(helloMessage({serverName("a.example")}), 40);
  // The 99-byte message is cut after its first record (5 + 40 bytes), and an alert record follows
  // where the remaining 59 bytes should continue.
  secondRecordAlert = secondRecordAlert.substr(0, 45) + "\x15\x03\x03\x00\x02\x02\x28"s;
  struct Case {
    const char* what;
    std::string bytes;
    Status status;
  };
  // NotTls is for bytes that do not open like a TLS handshake record, Malformed for ones that do
  // but break a rule further in. Lengths are off by design: 0x4001 is 16385, one more than a
  // record's 16384, and the name list claims 0x40 (64) bytes where 3 follow.
  const std::vector<Case> cases = {
      {"truncated: the rest may still come", named.substr(0, named.size() / 2), Status::NeedMore},
      {"only a record header", named.substr(0, 5), Status::NeedMore},
      {"HTTP on the TLS port", "GET / HTTP/1.1\r\nHost: a.example\r\n\r\n", Status::NotTls},
      {"an SSL 2 hello", "\x80\x2e\x01\x03\x01"s, Status::NotTls},
      {"SSH", "SSH-2.0-OpenSSH_9.2\r\n", Status::NotTls},
      // Known too large from its length alone: nothing more is read.
      {"past the largest hello", inRecords(tooBig).substr(0, 9), Status::TooLarge},
      {"within the limit but in records so small the bytes grow past theirs",
       inRecords(helloMessage({serverName("big.example")}, kMaxClientHello), 2), Status::TooLarge},
      {"another record before the hello ends", secondRecordAlert, Status::Malformed},
      {"an empty handshake record", "\x16\x03\x01\x00\x00"s, Status::Malformed},
      {"a record longer than TLS allows", "\x16\x03\x01\x40\x01" + std::string(100, 'x'),
       Status::Malformed},
      {"another handshake message first", inRecords("\x02" + field(std::string(40, 'x'), 3)),
       Status::Malformed},
      {"a record version no TLS has", "\x16\x07\x01" + named.substr(3), Status::NotTls},
      {"garbage after a handshake header", "\x16\x03\x01\x00\x30" + std::string(48, '\xff'),
       Status::Malformed},
      {"a session id longer than 32 bytes",
       inRecords(helloMessage({serverName("a.example")}, 0, std::string(33, 's'))),
       Status::Malformed},
      {"a name list overrunning its extension",
       inRecords(helloMessage({extension(0, "\x00\x40"s + std::string(3, 'x'))})),
       Status::Malformed},
      {"a name with a space", inRecords(helloMessage({serverName("a site.example")})),
       Status::Malformed},
      {"an empty name", inRecords(helloMessage({serverName("")})), Status::Malformed},
      {"a lone dot", inRecords(helloMessage({serverName(".")})), Status::Malformed},
      {"two dots at the end", inRecords(helloMessage({serverName("a.example..")})),
       Status::Malformed},
      {"an empty label", inRecords(helloMessage({serverName("a..example")})), Status::Malformed},
      {"a NUL in the name", inRecords(helloMessage({serverName("a\0b.example"s)})),
       Status::Malformed},
      {"two host names",
       inRecords(
           helloMessage({extension(0, field(std::string(1, '\0') + field("a.example", 2) +
                                                std::string(1, '\0') + field("blocked.example", 2),
                                            2))})),
       Status::Malformed},
      {"the name extension twice",
       inRecords(helloMessage({serverName("a.example"), serverName("blocked.example")})),
       Status::Malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.bytes).status, c.status) << c.what;
}

// A caller that keeps feeding after a refusal must not see it turn into an accepted hello.
TEST(ClientHelloReader, AFinalStatusStaysWhateverFollows) {
  ClientHelloReader reader;
  const std::string http = "GET / HTTP/1.1\r\n";
  EXPECT_EQ(reader.feed({reinterpret_cast<const unsigned char*>(http.data()), http.size()}),
            Status::NotTls);
  // Well formed, so only the earlier refusal can keep it from completing and yielding a name.
  const std::string hello = inRecords(helloMessage({serverName("a.example")}));
  EXPECT_EQ(reader.feed({reinterpret_cast<const unsigned char*>(hello.data()), hello.size()}),
            Status::NotTls);
  EXPECT_FALSE(reader.hello().serverName);
}

}  // namespace
}  // namespace twk::agent::transparent
