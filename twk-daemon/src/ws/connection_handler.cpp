#include "ws/connection_handler.h"

#include "platform/safe_file.h"
#include "redirect/peer_uid.h"
#include "util/text.h"
#include "util/uuid.h"

#include "twk/common/daemon_contract.h"
#include "twk/common/log_text.h"

#include <boost/beast/http.hpp>

namespace twk::daemon {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using boost::system::error_code;
using common::escapeForLog;
using common::kGetCertAction;
using common::kInstallCertAction;
using common::kRestartAction;
using common::kStartAction;
using common::kStopAction;

namespace {

// A client that closes, vanishes, goes silent or is closed to make way.
bool wentAway(const error_code& ec) {
  return ec == websocket::error::closed || ec == net::error::eof ||
         ec == net::error::connection_reset || ec == net::error::connection_aborted ||
         ec == net::error::broken_pipe || ec == net::error::not_connected ||
         ec == net::error::operation_aborted || ec == beast::error::timeout;
}

// An error's description for a log line; the line itself is built by the
// logger. A client going away is routine, and any local user can make it
// happen at will: a debug line, or the system log fills with errors.
void logFailure(LoggerProtocol& logger, std::string_view what, const error_code& ec) {
  const auto description = escapeForLog(ec.message());
  if (wentAway(ec)) {
    logger.logDebug(std::string(what) + description);
  } else {
    logger.logError(std::string(what) + description, description);
  }
}

Awaitable<> exitAfter(std::chrono::milliseconds delay, std::function<void(int)> exitProcess) {
  co_await pause(delay);
  if (exitProcess) exitProcess(0);
}

}  // namespace

ConnectionHandler::ConnectionHandler(net::ip::tcp::socket socket,
                                     std::shared_ptr<AgentLauncherProtocol> launcher,
                                     std::shared_ptr<LoggerProtocol> logger,
                                     std::shared_ptr<const DaemonServices> services,
                                     std::shared_ptr<ConnectionBound> pending,
                                     std::shared_ptr<ConnectionBound> clients,
                                     std::shared_ptr<HeapTrimmer> trimmer)
    : ws_(std::move(socket)),
      executor_(ws_.get_executor()),
      agentLauncher_(std::move(launcher)),
      logger_(std::move(logger)),
      services_(std::move(services)),
      pending_(std::move(pending)),
      clients_(std::move(clients)),
      trimmer_(std::move(trimmer)),
      commandSlot_(executor_, net::steady_timer::time_point::max()) {}

void ConnectionHandler::start() {
  trimmer_->connectionStarted();
  std::weak_ptr<ConnectionHandler> weak = weak_from_this();
  pendingTicket_ = pending_->add([weak] {
    if (auto self = weak.lock()) self->abandonUpgrade();
  });
  net::co_spawn(executor_, run(shared_from_this()), net::detached);
}

void ConnectionHandler::abandonUpgrade() {
  auto close = [self = shared_from_this()] {
    if (!self->awaitingRequest_) return;
    error_code ec;
    beast::get_lowest_layer(self->ws_).socket().close(ec);
  };
  net::post(executor_, close);
}

void ConnectionHandler::makeWay() {
  auto close = [self = shared_from_this()] {
    if (self->ended_) return;
    self->logger_->logDebug("Closing the longest idle client to make way for a new one");
    error_code ec;
    beast::get_lowest_layer(self->ws_).socket().close(ec);
  };
  net::post(executor_, close);
}

Awaitable<> ConnectionHandler::run(std::shared_ptr<ConnectionHandler> self) {
  // GCC 12 mishandles co_await inside a larger expression: bind the result.
  const bool upgraded = co_await acceptUpgrade();
  if (upgraded) {
    events_ = agentLauncher_->subscribeToEvents(executor_);
    net::co_spawn(executor_, relayAgentEvents(self, events_), net::detached);
    co_await receiveNextMessages();
  }
  clients_->remove(clientTicket_);
  trimmer_->connectionEnded();
}

Awaitable<bool> ConnectionHandler::acceptUpgrade() {
  auto& tcp = beast::get_lowest_layer(ws_);
  tcp.expires_after(kHandshakeTimeout);
  beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(kMaxHeaderBytes);
  error_code ec;
  co_await http::async_read(tcp, buffer, parser, net::redirect_error(net::use_awaitable, ec));
  awaitingRequest_ = false;
  pending_->remove(pendingTicket_);
  if (ec) co_return false;
  std::weak_ptr<ConnectionHandler> weak = weak_from_this();
  clientTicket_ = clients_->add([weak] {
    if (auto self = weak.lock()) self->makeWay();
  });
  auto request = parser.release();

  auto refuse = [&](http::status status, std::string body) {
    http::response<http::string_body> res{status, request.version()};
    res.set(http::field::content_type, "text/plain");
    res.set(http::field::connection, "close");
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
  };
  std::optional<http::response<http::string_body>> refusal;
  if (!websocket::is_upgrade(request)) {
    refusal = refuse(http::status::upgrade_required, "WebSocket only\n");
  } else if (request.find(http::field::origin) != request.end()) {
    // Browsers always send Origin; the system's own clients never do. Without
    // this any web page could stop or restart the user's session.
    refusal = refuse(http::status::forbidden, "Cross-origin WebSocket requests are refused\n");
  }
  if (refusal) {
    co_await http::async_write(tcp, *refusal, net::redirect_error(net::use_awaitable, ec));
    tcp.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
    tcp.close();
    co_return false;
  }

  // The stream's own time-outs take over from here; the two must not both run.
  tcp.expires_never();
  auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
  timeouts.handshake_timeout = kHandshakeTimeout;
  timeouts.idle_timeout = services_->idleTimeout.value_or(kIdleTimeout);
  timeouts.keep_alive_pings = true;
  ws_.set_option(timeouts);
  ws_.read_message_max(kMaxFrameBytes);
  // An answer to a ping counts as being heard from, as a message does.
  ws_.control_callback(
      [this](websocket::frame_type, beast::string_view) { clients_->touch(clientTicket_); });
  co_await ws_.async_accept(request, net::redirect_error(net::use_awaitable, ec));
  co_return !ec;
}

Awaitable<> ConnectionHandler::receiveNextMessages() {
  for (;;) {
    while (commandsInFlight_ >= kMaxCommandsInFlight) {
      commandSlot_.expires_at(net::steady_timer::time_point::max());
      error_code waitEc;
      co_await commandSlot_.async_wait(net::redirect_error(net::use_awaitable, waitEc));
    }
    beast::flat_buffer buffer;
    error_code ec;
    co_await ws_.async_read(buffer, net::redirect_error(net::use_awaitable, ec));
    if (ec) {
      logFailure(*logger_, "Client connection ended: ", ec);
      cleanup();
      co_return;
    }
    clients_->touch(clientTicket_);
    if (buffer.size() == 0) continue;
    ++commandsInFlight_;
    net::co_spawn(executor_,
                  handleMessage(shared_from_this(), beast::buffers_to_string(buffer.data())),
                  net::detached);
  }
}

Awaitable<> ConnectionHandler::handleMessage(
    [[maybe_unused]] std::shared_ptr<ConnectionHandler> self, std::string bytes) {
  struct Slot {
    ConnectionHandler& h;
    ~Slot() {
      --h.commandsInFlight_;
      h.commandSlot_.cancel();
    }
  } slot{*this};

  if (!isValidUtf8(bytes)) co_return;
  auto command = Command::decode(bytes);
  if (!command) {
    co_await reply(kStartAction, false, "Invalid JSON");
    co_return;
  }
  const std::string action = toUpper(command->action);
  if (action == kStartAction) {
    co_await handleStart(std::move(command->payload));
  } else if (action == kStopAction) {
    co_await agentLauncher_->kill();
  } else if (action == kInstallCertAction) {
    co_await handleInstallCert();
  } else if (action == kGetCertAction) {
    co_await handleGetCert();
  } else if (action == kRestartAction) {
    co_await reply(kRestartAction, true);
    net::co_spawn(executor_, exitAfter(services_->restartDelay, services_->exitProcess),
                  net::detached);
  } else {
    logger_->logInfo("Unknown command: " + escapeForLog(command->action));
  }
}

Awaitable<> ConnectionHandler::handleStart(Payload payload) {
  const auto encoded = encodePayload(payload);
  if (!encoded) {
    co_await reply(kStartAction, false, "Invalid payload encoding");
    co_return;
  }
  const auto start = StartPayload::decode(*encoded);
  if (!start) {
    co_await reply(kStartAction, false, "Invalid Start payload");
    co_return;
  }
  const auto templateId = Uuid::parse(start->templateId);
  if (!templateId) {
    logger_->logError("Invalid focusSessionTemplate GUID: " + escapeForLog(start->templateId));
    co_await reply(kStartAction, false, "Invalid UUID");
    co_return;
  }
  const auto user = sessionUser();
  const auto result = co_await agentLauncher_->launch(*templateId, start->authToken,
                                                      start->durationSeconds, user, start->resume);
  const bool ok = result.started;
  // The agent's start outcome goes out before the reply: the session link
  // takes whichever comes first.
  if (events_) co_await events_->drained();
  logger_->logInfo(std::string("Focus session launch ") + (ok ? "succeeded" : "failed"));
  if (ok) {
    co_await reply(kStartAction, true);
  } else {
    std::string message = result.failure.empty() ? "Agent failed to start" : result.failure;
    co_await reply(kStartAction, false, std::move(message));
  }
}

std::optional<uid_t> ConnectionHandler::sessionUser() {
  const auto& socket = beast::get_lowest_layer(ws_).socket();
  error_code a, b;
  const auto ours = socket.local_endpoint(a);
  const auto theirs = socket.remote_endpoint(b);
  if (a || b) return std::nullopt;
  auto uid = loopbackPeerUid(ours, theirs);
  if (!uid) logger_->logError("The START client's user could not be found");
  return uid;
}

Awaitable<> ConnectionHandler::handleGetCert() {
  std::string pem;
  if (readWholeFile(services_->certFile, pem) || !isValidUtf8(pem)) {
    co_await reply(kGetCertAction, false, "Certificate not found");
    co_return;
  }
  co_await reply(kGetCertAction, true, std::move(pem));
}

Awaitable<> ConnectionHandler::handleInstallCert() {
  std::string pem;
  if (readWholeFile(services_->certFile, pem) || !isValidUtf8(pem)) {
    co_await reply(kInstallCertAction, false,
                   "Certificate not found at " + services_->certFile.string());
    co_return;
  }
  const auto der = decodeCertificatePem(pem);
  if (!der) {
    co_await reply(kInstallCertAction, false, "Failed to parse certificate PEM");
    co_return;
  }
  const int status = co_await trustRootCertificate(*der, services_->trustStore);
  if (status != 0) {
    logger_->logError("[RootCA] SecTrustSettingsSetTrustSettings failed: " +
                      std::to_string(status));
    co_await reply(kInstallCertAction, false,
                   "SecTrustSettingsSetTrustSettings failed: " + std::to_string(status));
    co_return;
  }
  co_await reply(kInstallCertAction, true);
}

Awaitable<> ConnectionHandler::reply(std::string action, bool success,
                                     std::optional<std::string> message) {
  const auto frame = Response{std::move(action), success, std::move(message)}.encode();
  if (!frame) co_return;  // cannot be encoded: dropped without a trace
  co_await safeSend(*frame);
}

Awaitable<> ConnectionHandler::safeSend(std::string frame) {
  auto done = std::make_shared<net::steady_timer>(executor_, net::steady_timer::time_point::max());
  writeQueue_.push_back(Outgoing{std::move(frame), done});
  if (!writing_) {
    writing_ = true;
    net::co_spawn(executor_, writeQueued(shared_from_this()), net::detached);
  }
  error_code ec;
  co_await done->async_wait(net::redirect_error(net::use_awaitable, ec));
}

// Beast allows one write at a time: frames leave in the order their sends
// were queued.
Awaitable<> ConnectionHandler::writeQueued(
    [[maybe_unused]] std::shared_ptr<ConnectionHandler> self) {
  while (!writeQueue_.empty()) {
    Outgoing item = std::move(writeQueue_.front());
    writeQueue_.pop_front();
    error_code ec;
    if (ended_) {
      ec = net::error::not_connected;
    } else {
      ws_.text(true);
      co_await ws_.async_write(net::buffer(item.frame),
                               net::redirect_error(net::use_awaitable, ec));
    }
    if (ec) logFailure(*logger_, "Send failed: ", ec);
    item.done->cancel();
  }
  writing_ = false;
}

Awaitable<> ConnectionHandler::relayAgentEvents(
    [[maybe_unused]] std::shared_ptr<ConnectionHandler> self, std::shared_ptr<EventStream> events) {
  for (;;) {
    auto line = co_await events->next();
    if (!line) break;
    const auto frame = AgentEvent{std::move(*line)}.encode();
    if (!frame || ended_) continue;
    co_await safeSend(*frame);
  }
}

void ConnectionHandler::cleanup() {
  ended_ = true;
  // An ended connection takes no more events.
  if (events_) events_->finish();
  error_code ec;
  auto& socket = beast::get_lowest_layer(ws_).socket();
  socket.shutdown(net::ip::tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

}  // namespace twk::daemon
