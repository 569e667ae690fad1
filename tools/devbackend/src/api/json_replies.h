#pragma once

#include <utility>  // Boost 1.74's Asio headers rely on it without including it

#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace twk::devbackend {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

Response jsonReply(const Request& req, http::status status, const nlohmann::json& body);
// {"message": text, "status": code}: the clients read "message" first.
Response errorReply(const Request& req, http::status status, const std::string& message);
// A 200 with no body: how the session service says "nothing here".
Response emptyReply(const Request& req);
Response textReply(const Request& req, http::status status, const std::string& text);

// The request's JSON object, or the 400 reply to send instead.
std::variant<nlohmann::json, Response> parseJsonBody(const Request& req);
// A text member, or none when it is absent or of another type.
std::optional<std::string> textField(const nlohmann::json& body, const char* key);

}  // namespace twk::devbackend
