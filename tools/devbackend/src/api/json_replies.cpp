/*
 * Builds the HTTP replies of the API and reads the JSON that requests carry. Replies start from
 * one base with the shared headers, then get their content type and body where they have one, and
 * are sealed last. Reading a body gives either the parsed object or a finished 400 reply, so a
 * handler tests the variant and returns the reply as it stands.
 */
#include "api/json_replies.h"

namespace twk::devbackend {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

Response baseReply(const Request& req, http::status status) {
  Response res{status, req.version()};
  res.set(http::field::server, "tarnwick-devbackend");
  res.set(http::field::cache_control, "no-store");
  res.keep_alive(req.keep_alive());
  return res;
}

}  // namespace

Response jsonReply(const Request& req, http::status status, const nlohmann::json& body) {
  Response res = baseReply(req, status);
  res.set(http::field::content_type, kJsonType);
  // Invalid UTF-8 from a client is replaced rather than failing the reply.
  res.body() = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Derives Content-Length from the body, so it must follow the last change to the body.
  res.prepare_payload();
  return res;
}

Response errorReply(const Request& req, http::status status, const std::string& message) {
  return jsonReply(req, status, {{"message", message}, {"status", static_cast<int>(status)}});
}

Response emptyReply(const Request& req) {
  Response res = baseReply(req, http::status::ok);
  res.prepare_payload();
  return res;
}

Response textReply(const Request& req, http::status status, const std::string& text) {
  Response res = baseReply(req, status);
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = text;
  res.prepare_payload();
  return res;
}

std::variant<nlohmann::json, Response> parseJsonBody(const Request& req) {
  // With exceptions off, a syntax error comes back as a discarded value, which the next test turns
  // into a 400.
  nlohmann::json body = nlohmann::json::parse(req.body(), nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) {
    return errorReply(req, http::status::bad_request, "The request body is not valid JSON");
  }
  if (!body.is_object()) {
    return errorReply(req, http::status::bad_request, "The request body must be a JSON object");
  }
  return body;
}

std::optional<std::string> textField(const nlohmann::json& body, const char* key) {
  const auto it = body.find(key);
  // A wrong type counts as absent: {"email": 5} gives none, just like {}.
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace twk::devbackend
