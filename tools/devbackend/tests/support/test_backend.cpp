/*
 * Runs a DevBackend on its own thread for tests and talks to it as a client would. TestBackend
 * prepares the database path, log and clock, starts the server on a free port and stops it on
 * destruction. Its request helpers all end in sendRequest, which opens one blocking connection per
 * call and returns a Reply with lower-cased header names; sendRaw sends arbitrary bytes instead.
 * The rest builds signup bodies, checks text formats and reads what the server left in files.
 */
#include "support/test_backend.h"

#include "crypto/secrets.h"
#include "store/backend_store.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <cctype>
#include <random>
#include <sstream>
#include <stdexcept>

namespace twk::devbackend::test_support {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

std::string lowerCase(std::string text) {
  // tolower is undefined for negative values other than EOF, which a plain char may hold, hence
  // the cast.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The socket uses ioc, so the caller's context must outlive it. A failed connection throws.
tcp::socket connectLoopback(net::io_context& ioc, std::uint16_t port) {
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
  return socket;
}

}  // namespace

// The lookup is exact, so the name must be given in lower case, the form in which sendRequest
// stores it.
std::optional<std::string> Reply::header(const std::string& lowerName) const {
  const auto it = headers.find(lowerName);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// Parses on each call and throws when the body is not JSON.
nlohmann::json Reply::json() const { return nlohmann::json::parse(body); }

Reply sendRequest(std::uint16_t port, http::verb method, const std::string& target,
                  const std::string& body, const Headers& headers) {
  net::io_context ioc;
  beast::tcp_stream stream(connectLoopback(ioc, port));
  http::request<http::string_body> req{method, target, 11};
  req.set(http::field::host, "127.0.0.1");
  // set replaces an existing field, so a caller may override Host as well.
  for (const auto& [name, value] : headers) req.set(name, value);
  if (!body.empty()) {
    if (req.find(http::field::content_type) == req.end()) {
      req.set(http::field::content_type, "application/json");
    }
    req.body() = body;
  }
  // Has to follow the body, since it derives Content-Length from it.
  req.prepare_payload();
  http::write(stream, req);

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Replaces the parser's default limit with 16 MiB; a longer reply makes the read throw.
  parser.body_limit(16 * 1024 * 1024);
  http::read(stream, buffer, parser);
  const auto& res = parser.get();
  Reply reply;
  reply.status = res.result_int();
  reply.body = res.body();
  for (const auto& field : res) {
    // When a header is repeated, the last value wins.
    reply.headers[lowerCase(std::string(field.name_string()))] = std::string(field.value());
  }
  // The server may already have closed the connection, and the reply is complete by now, so a
  // failed shutdown does not matter.
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  return reply;
}

std::string sendRaw(std::uint16_t port, const std::string& bytes) {
  net::io_context ioc;
  tcp::socket socket = connectLoopback(ioc, port);
  // A server that refuses a request may answer and close before it has all of it: the write
  // then fails, and what it answered is still there to read.
  beast::error_code written;
  net::write(socket, net::buffer(bytes), written);
  // Closes the sending side only: the server sees the end of input while its answer can still come
  // back.
  socket.shutdown(tcp::socket::shutdown_send, written);
  std::string received;
  char chunk[4096];
  for (;;) {
    beast::error_code ec;
    const auto n = socket.read_some(net::buffer(chunk), ec);
    // Appended before the error is looked at, so bytes delivered by this read are not lost.
    received.append(chunk, n);
    if (ec) break;  // end of stream, or the server reset after answering
  }
  return received;
}

TestBackend::TestBackend(std::shared_ptr<FakeClock> clock,
                         std::optional<std::filesystem::path> dbPath) {
  // A given path lets a test reopen an existing store; otherwise the backend owns a temporary
  // directory that lives as long as it does.
  if (dbPath) {
    dbPath_ = *dbPath;
  } else {
    dir_ = std::make_unique<TempDir>();
    dbPath_ = dir_->path() / "devbackend.db";
  }
  // A file, not a shared stream: the server thread writes it, the test reads it.
  logPath_ = dbPath_.string() + ".log";
  log_.open(logPath_);
  // The 0 asks for any free port, so backends can run side by side. The backend keeps a pointer to
  // log_, which must stay valid while it runs.
  DevBackendOptions options{dbPath_, 0, systemClockMs, &log_};
  // The lambda holds its own shared_ptr, so the clock lives as long as the backend can call it.
  if (clock) options.clock = [clock] { return clock->now(); };
  backend_ = std::make_unique<DevBackend>(std::move(options));
  // Started last, because run uses the backend and the log prepared above.
  thread_ = std::thread([this] { backend_->run(); });
}

TestBackend::~TestBackend() {
  // The order matters: stop makes run return, so that join can finish. Destroying a thread that
  // was not joined would end the program.
  backend_->stop();
  thread_.join();
}

Reply TestBackend::request(http::verb method, const std::string& target, const std::string& body,
                           const Headers& headers) const {
  return sendRequest(port(), method, target, body, headers);
}

Reply TestBackend::withToken(http::verb method, const std::string& target, const std::string& token,
                             const std::string& body) const {
  return sendRequest(port(), method, target, body, {{"twktoken", token}});
}

std::string TestBackend::signUpAndLogIn(const std::string& email, const std::string& password) {
  const auto reply = request(http::verb::post, "/auth/signup", signupBody(email, password).dump());
  // Failures throw instead of using a test assertion, so callers on other threads can catch them.
  if (reply.status != 201) throw std::runtime_error("signup failed: " + reply.body);
  auto token = logIn(email, password);
  if (!token) throw std::runtime_error("login failed for " + email);
  return *token;
}

std::optional<std::string> TestBackend::logIn(const std::string& email,
                                              const std::string& password) const {
  const nlohmann::json body = {{"email", email}, {"password", password}};
  const auto reply = request(http::verb::post, "/auth/login", body.dump());
  // A refused login is an ordinary result here, so tests can check for it; an answer of 200
  // without the token header also gives none.
  if (reply.status != 200) return std::nullopt;
  return reply.header("twktoken");
}

std::string TestBackend::logText() const {
  // Opened anew on each call, so it shows what has reached the file by then.
  std::ifstream in(logPath_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::string> TestBackend::deliveredResetCode(const std::string& email) const {
  // The file is named after the hash of the normalized address, so case and blanks in email make
  // no difference. A missing file yields no lines and so no code.
  std::ifstream in(resetCodeDir() / (sha256Hex(normalizeEmail(email)) + ".txt"));
  for (std::string line; std::getline(in, line);) {
    // "Code: " is 6 characters long, so "Code: 123456" gives "123456".
    if (line.rfind("Code: ", 0) == 0) return line.substr(6);
  }
  return std::nullopt;
}

bool isUuidV4(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = text[i];
    // Fails both for a missing dash at the four fixed places and for a dash elsewhere.
    if (dash != (c == '-')) return false;
    if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // Index 14 holds the version digit and index 19 the variant, which is 8, 9, a or b. Upper-case
  // digits were already refused above.
  return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

bool matchesShape(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '9' in the pattern stands for any digit and other characters for themselves: "12:34" fits
    // "99:99". A pattern therefore cannot demand a literal 9.
    const bool ok = pattern[i] == '9' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                                      : text[i] == pattern[i];
    if (!ok) return false;
  }
  return true;
}

nlohmann::json signupBody(const std::string& email, const std::string& password,
                          const std::string& username) {
  // An empty username falls back to the address, and the password is repeated so that the two
  // fields agree.
  return {{"username", username.empty() ? email : username},
          {"email", email},
          {"password", password},
          {"passwordAgain", password},
          {"ageConfirmed", true},
          {"consentTosVersion", "2026-05-07"},
          {"consentPrivacyVersion", "2026-05-07"}};
}

}  // namespace twk::devbackend::test_support
