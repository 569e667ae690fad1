/*
 * Runs the development backend as a child process and talks to it over plain HTTP on loopback.
 * start() has to succeed first: it spawns the binary and reads port_ out of the log, and call()
 * connects to that port. The child's output pipes are drained only inside collect(), so logs_
 * grows only while start() polls or when logs() or requests() is called. login() yields the token
 * that createTemplate() sends along.
 */
#include "support/dev_backend.h"
#include "support/test_support.h"

#include "twk/testing/polling.h"
#include "util/asio.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

namespace twk::daemon::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

DevBackend::DevBackend(fs::path binary, fs::path dir)
    : binary_(std::move(binary)), dir_(std::move(dir)) {
  fs::create_directories(dir_);
}

DevBackend::~DevBackend() {
  if (process_) {
    process_->terminate();
    process_->waitForExit();
  }
  for (int fd : {out_, err_}) {
    if (fd >= 0) ::close(fd);
  }
}

bool DevBackend::start() {
  SpawnOptions options;
  options.executable = binary_;
  // With port 0 the system picks a free port, so the real number has to come from the log line
  // awaited below.
  options.arguments = {"--port", "0", "--db", (dir_ / "store.db").string()};
  options.environment = currentEnvironment();
  options.stdoutTo = ChildOutput::pipe();
  options.stderrTo = ChildOutput::pipe();
  tieToTest(options);
  std::error_code ec;
  process_ = ChildProcess::spawn(options, out_, err_, ec);
  if (!process_) return false;
  return twk::testing::eventually(
      [&] {
        collect();
        const auto at = logs_.find("Listening on http://127.0.0.1:");
        if (at == std::string::npos) return false;
        port_ = static_cast<std::uint16_t>(std::atoi(logs_.c_str() + at + 30));
        return port_ != 0;
      },
      10s);
}

std::string DevBackend::logs() {
  collect();
  return logs_;
}

int DevBackend::requests(const std::string& fragment) {
  const auto text = logs();
  int n = 0;
  // Resuming one character after a match counts overlapping ones too: "aa" is found twice in
  // "aaa".
  for (auto p = text.find(fragment); p != std::string::npos; p = text.find(fragment, p + 1)) ++n;
  return n;
}

std::string DevBackend::login() {
  std::map<std::string, std::string> headers;
  call("POST", "/auth/login", "", R"({"email":"demo@tarnwick.test","password":"focus-demo-2026"})",
       &headers);
  // The token arrives in a response header, not in the body. This lookup is case-sensitive, and a
  // failed call leaves the map empty, so the result is then an empty string.
  return headers["twktoken"];
}

std::string DevBackend::createTemplate(const std::string& token,
                                       const std::vector<std::string>& blocked,
                                       const std::vector<std::string>& allowed) {
  const nlohmann::json request = {{"activityModes", {"WORKING"}},
                                  {"boundaryTypes", nlohmann::json::array()},
                                  {"comfortExceptions", nlohmann::json::array()},
                                  {"hardAllowUrls", allowed},
                                  {"hardBlockUrls", blocked},
                                  {"duration", {{"durationInMinutes", 25}, {"infinite", false}}}};
  const auto body =
      call("POST", "/focus-session-templates/new/from-template", token, request.dump());
  // With exceptions turned off, an empty or malformed body parses to a discarded value, which is
  // not an object, so a failed call ends as an empty id.
  const auto j = nlohmann::json::parse(body, nullptr, false);
  return j.is_object() && j.contains("id") ? j.at("id").get<std::string>() : "";
}

void DevBackend::collect() {
  for (int fd : {out_, err_}) {
    if (fd < 0) continue;
    char buf[4096];
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Non-blocking reads end the loop once a pipe is empty, so this never waits for the child.
    // Standard output is drained before standard error, so logs_ does not keep the order in which
    // lines were written across the two.
    for (ssize_t n; (n = ::read(fd, buf, sizeof(buf))) > 0;)
      logs_.append(buf, static_cast<std::size_t>(n));
  }
}

std::string DevBackend::call(const std::string& method, const std::string& target,
                             const std::string& token, const std::string& body,
                             std::map<std::string, std::string>* headers) {
  namespace http = boost::beast::http;
  net::io_context ioc;
  boost::beast::tcp_stream stream(ioc);
  boost::system::error_code ec;
  stream.connect({net::ip::address_v4::loopback(), port_}, ec);
  if (ec) return {};
  http::request<http::string_body> req(http::string_to_verb(method), target, 11);
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::content_type, "application/json");
  if (!token.empty()) req.set("twktoken", token);
  req.body() = body;
  // Derives Content-Length from the body, so it must come after the body is set.
  req.prepare_payload();
  http::write(stream, req, ec);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res, ec);
  if (ec) return {};
  if (headers) {
    for (const auto& field : res)
      (*headers)[std::string(field.name_string())] = std::string(field.value());
  }
  return res.body();
}

}  // namespace twk::daemon::test
