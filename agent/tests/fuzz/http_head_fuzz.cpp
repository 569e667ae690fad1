// What a browser (or anything on the machine) sends the agent, read as the agent reads it: the
// HTTP/1.1 head through the parser and the checks the filter's judgement rests on, and the
// ClientHello a redirected connection opens with.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "proxy/http_message.h"
#include "proxy/transparent/client_hello.h"
#include "twk/testing/mutation_fuzz.h"

namespace http = boost::beast::http;
using namespace twk::agent;

namespace {

// ASCII letters only: a byte of 0x80 or above is never counted as upper case.
bool hasUpper(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// An empty optional is a refusal and passes. A name that was taken has to be non-empty and
// lower-cased; the port is not looked at.
void checkName(const std::optional<std::pair<std::string, unsigned short>>& hp) {
  if (!hp) return;
  if (hp->first.empty() || hasUpper(hp->first))
    throw std::logic_error("a host taken from a request is empty or not lower-cased");
}

// The input is cut where its first byte says, so heads also arrive in two reads.
void readHead(std::string_view input) {
  // buffer_body stores no body, and a parser that is not eager stops after the head, so body bytes
  // in the input stay unread.
  http::request_parser<http::buffer_body> parser;
  // A longer head makes put() fail, the header is then never done, and the input ends at the check
  // below.
  parser.header_limit(16 * 1024);
  // The modulus is size + 1, so the cut runs from 0 to the whole input. The first seed has 55
  // bytes and starts with 'G' (71): 71 % 56 = 15, which cuts between the CR and the LF of the
  // request line.
  const std::size_t cut =
      input.empty() ? 0 : static_cast<unsigned char>(input[0]) % (input.size() + 1);
  boost::system::error_code ec;
  std::size_t used = parser.put(boost::asio::buffer(input.data(), cut), ec);
  // Only an unfinished head gets a second read. After a real parse error, or a head already
  // complete in the first piece, nothing more is fed.
  if (ec == http::error::need_more) {
    ec = {};
    // The parser may consume less than it was given and expects the remainder again, so the second
    // read starts at used, not at cut.
    std::string rest(input.substr(used));
    used = parser.put(boost::asio::buffer(rest), ec);
  }
  // Malformed, oversized and unfinished heads all leave here; below this point the method, target
  // and fields are complete.
  if (!parser.is_header_done()) return;
  auto& req = parser.get();
  // The checks and the stripping work on a copy, so req keeps the head as parsed for the Host loop
  // and for target, which is a view into it.
  http::fields fields = req.base();
  (void)checkRequestFraming(fields, req.version(), parser.chunked());
  // Each Host field is checked, not just the first, so a repeated one cannot hide a badly read
  // name.
  for (const auto& f : req.base()) {
    if (f.name() == http::field::host) checkName(splitHostPort(f.value(), 80));
  }
  const std::string_view target = req.target();
  // Gives nothing for a target that is not an absolute URL, such as "/" or the host and port of a
  // CONNECT.
  if (auto d = parseAbsoluteHttp(target)) {
    if (d->host.empty() || hasUpper(d->host))
      throw std::logic_error("an absolute target's host is empty or not lower-cased");
    (void)d->authority(80);
  }
  // A CONNECT target is itself host and port, as in [::1]:443, so it goes through the same
  // splitter as Host, with 443 as the default.
  if (req.method() == http::verb::connect) checkName(splitHostPort(target, 443));
  (void)pathOf(target);
  (void)isWebSocketUpgrade(fields);
  // Comes last because fields such as Connection, which the framing and upgrade checks read, are
  // hop-by-hop ones.
  stripHopByHop(fields, true);
}

// Feeds the whole input even after the reader has settled, which is what lets the loop see whether
// a final status stays put.
void readClientHello(std::string_view input) {
  transparent::ClientHelloReader reader;
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  std::size_t at = 0;
  // Pieces of 1 to 64 bytes, so records and reads fall across every boundary.
  while (at < input.size()) {
    const std::size_t n = std::min<std::size_t>(input.size() - at, 1 + bytes[at] % 64);
    const auto before = reader.status();
    const auto now = reader.feed({bytes + at, n});
    // NeedMore may turn into anything; every other status is final and must survive further bytes.
    if (before != transparent::ClientHelloReader::Status::NeedMore && now != before)
      throw std::logic_error("a final ClientHello status changed");
    at += n;
  }
  // hello() is read only once the status is Complete. A hello without a server name is acceptable.
  if (reader.status() == transparent::ClientHelloReader::Status::Complete &&
      reader.hello().serverName && hasUpper(*reader.hello().serverName))
    throw std::logic_error("a server name is not lower-cased");
}

// Built from the inside out, since each length stands before the bytes it counts. For a 16-byte
// name the parts grow to 19 (entry), 21 (list), 25 (extension), 68 (body), 72 (handshake) and 77
// (record). The lengths are written as two bytes, so the name has to be short.
std::string clientHello(std::string_view name) {
  // A minimal TLS 1.2-framed ClientHello with one server_name extension.
  std::string sni;
  sni += '\0';
  sni += static_cast<char>(name.size() >> 8);
  sni += static_cast<char>(name.size() & 0xff);
  sni += name;
  std::string list = std::string(1, static_cast<char>(sni.size() >> 8)) +
                     static_cast<char>(sni.size() & 0xff) + sni;
  // The explicit count keeps the two zero bytes of the extension type; without it the string would
  // end at the first one.
  std::string ext = std::string("\0\0", 2) + static_cast<char>(list.size() >> 8) +
                    static_cast<char>(list.size() & 0xff) + list;
  // Version, 32 bytes of random, an empty session id, one cipher suite, one compression method,
  // then the length of the extensions.
  std::string body = std::string("\x03\x03", 2) + std::string(32, 'r') + std::string(1, '\0') +
                     std::string("\0\x02\x13\x01", 4) + std::string("\x01\0", 2) +
                     static_cast<char>(ext.size() >> 8) + static_cast<char>(ext.size() & 0xff) +
                     ext;
  // A handshake length has three bytes; the top one is fixed at zero.
  std::string hs = std::string(1, '\x01') + '\0' + static_cast<char>(body.size() >> 8) +
                   static_cast<char>(body.size() & 0xff) + body;
  return std::string("\x16\x03\x01", 3) + static_cast<char>(hs.size() >> 8) +
         static_cast<char>(hs.size() & 0xff) + hs;
}

}  // namespace

int main() {
  // A seed the reader refuses would leave the fuzzer nowhere near the interesting states.
  {
    transparent::ClientHelloReader reader;
    const std::string hello = clientHello("www.example.test");
    reader.feed({reinterpret_cast<const unsigned char*>(hello.data()), hello.size()});
    // serverName is optional, and an absent one compares unequal, so a hello read without its name
    // fails here too.
    if (reader.status() != transparent::ClientHelloReader::Status::Complete ||
        reader.hello().serverName != "www.example.test") {
      std::fprintf(stderr, "http head: the seed ClientHello does not read\n");
      return 1;
    }
  }
  // Mixed-case names here and in the last hello give the lower-case checks something to catch. The
  // others start near the framing, upgrade and hop-by-hop rules: a coding list ending in chunked,
  // a repeated Content-Length, a Connection field that names TE.
  const std::vector<std::string> seeds = {
      "GET / HTTP/1.1\r\nHost: www.Example.test\r\nAccept: */*\r\n\r\n",
      "GET http://a.test:8080/x?y HTTP/1.1\r\nHost: a.test:8080\r\n\r\n",
      "CONNECT [::1]:443 HTTP/1.1\r\nHost: [::1]:443\r\n\r\n",
      "POST /up HTTP/1.1\r\nHost: b.test\r\nTransfer-Encoding: gzip, "
      "chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
      "POST /up HTTP/1.1\r\nHost: b.test\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello",
      "GET /ws HTTP/1.1\r\nHost: c.test\r\nConnection: keep-alive, Upgrade\r\nUpgrade: "
      "websocket\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
      "GET / HTTP/1.0\r\nHost: d.test.\r\nConnection: close, Keep-Alive, TE\r\nTE: "
      "trailers\r\n\r\n",
      clientHello("www.example.test"),
      clientHello("A.B"),
  };
  const std::vector<std::string> dictionary = {"\r\n",
                                               "Host: ",
                                               "Transfer-Encoding: ",
                                               "chunked",
                                               "Content-Length: ",
                                               "Connection: ",
                                               "Upgrade",
                                               "HTTP/1.1",
                                               "HTTP/1.0",
                                               "CONNECT ",
                                               "http://",
                                               "[",
                                               "]:",
                                               ":443",
                                               "\x16\x03\x01",
                                               "\x01\x00",
                                               "\x00\x00"};
  // Both readers get every input: an early return from readHead does not spare readClientHello,
  // only an exception does.
  return twk::testing::fuzzMain("http head", seeds, dictionary, [](std::string_view in) {
    readHead(in);
    readClientHello(in);
  });
}
