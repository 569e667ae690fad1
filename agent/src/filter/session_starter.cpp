#include "filter/session_starter.h"

#include <boost/beast/http/verb.hpp>

#include "filter/backend_client.h"

namespace twk::agent {

namespace net = boost::asio;
namespace http = boost::beast::http;

namespace {

StartOutcome failure(std::string code, std::string message, std::string detail) {
  StartOutcome out;
  out.code = std::move(code);
  out.message = std::move(message);
  out.detail = std::move(detail);
  return out;
}

StartOutcome success(const SessionTemplate& tmpl, const CategoryTable& categories) {
  StartOutcome out;
  out.ok = true;
  out.policy = std::make_shared<const Policy>(Policy::fromTemplate(tmpl, categories));
  return out;
}

// Path segments from the environment are escaped so an odd identifier cannot change the path.
std::string escapeSegment(const std::string& s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

net::awaitable<StartOutcome> startFocusSession(const Settings& settings, ProxyContext& ctx,
                                               const CategoryTable& categories) {
  if (settings.templateId.empty()) {
    co_return failure("MISSING_SESSION_ID",
                      "This focus session has no identifier, so its settings could not be loaded.",
                      "FOCUS_SESSION_ID is not set");
  }
  auto api = parseBaseUrl(settings.apiBaseUrl);
  auto sessions = parseBaseUrl(settings.sessionBaseUrl);
  if (!api || !sessions) {
    co_return failure("BACKEND_NOT_CONFIGURED",
                      "The focus service is not configured on this computer.",
                      "TWK_API_BASE_URL or TWK_SESSION_BASE_URL is missing or not an http(s) URL");
  }
  const std::vector<std::pair<std::string, std::string>> auth = {{"twktoken", settings.token}};

  HttpReply reply;
  std::string networkError;
  // The daemon passes the UUID upper-cased while a backend may keep it as it made it (lower
  // case); UUID text is case-insensitive, so the other spelling is tried before giving up.
  std::vector<std::string> spellings = {settings.templateId};
  std::string lowered = settings.templateId;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered != settings.templateId) spellings.push_back(lowered);
  for (const auto& id : spellings) {
    try {
      reply = co_await backendRequest(ctx.resolver, ctx.upstreamMark, ctx.upstreamClient,
                                      http::verb::get, *api,
                                      "/focus-session-templates/" + escapeSegment(id), auth, "");
    } catch (const std::exception& e) {
      networkError = e.what();
    }
    if (!networkError.empty() || reply.status != 404) break;
  }
  if (!networkError.empty()) {
    co_return failure("TEMPLATE_FETCH_FAILED",
                      "Your focus session settings could not be loaded. Please check your "
                      "connection and try again.",
                      "template request failed: " + networkError);
  }
  if (reply.status == 401 || reply.status == 403) {
    co_return failure("UNAUTHORIZED",
                      "Your sign-in has expired. Please sign in again and start the session anew.",
                      "template request answered " + std::to_string(reply.status));
  }
  if (reply.status == 404) {
    co_return failure("TEMPLATE_NOT_FOUND",
                      "This focus session no longer exists. Please create it again.",
                      "template request answered 404");
  }
  if (reply.status != 200) {
    co_return failure(
        "TEMPLATE_FETCH_FAILED",
        "Your focus session settings could not be loaded. Please try again in a moment.",
        "template request answered " + std::to_string(reply.status));
  }
  SessionTemplate tmpl;
  try {
    tmpl = parseSessionTemplate(nlohmann::json::parse(reply.body));
  } catch (const std::exception& e) {
    co_return failure("TEMPLATE_INVALID", "Your focus session settings could not be read.",
                      std::string("template reply unusable: ") + e.what());
  }
  if (tmpl.templateId.empty()) tmpl.templateId = settings.templateId;
  if (settings.resumeSession) co_return success(tmpl, categories);

  nlohmann::json startBody = {{"focusSessionTemplateId", tmpl.templateId}};
  try {
    reply = co_await backendRequest(ctx.resolver, ctx.upstreamMark, ctx.upstreamClient,
                                    http::verb::post, *sessions, "/sessions/start", auth,
                                    startBody.dump());
  } catch (const std::exception& e) {
    networkError = e.what();
  }
  if (!networkError.empty()) {
    co_return failure(
        "SESSION_START_FAILED",
        "The focus session could not be started. Please check your connection and try again.",
        "session start failed: " + networkError);
  }
  if (reply.status == 401 || reply.status == 403) {
    co_return failure("UNAUTHORIZED",
                      "Your sign-in has expired. Please sign in again and start the session anew.",
                      "session start answered " + std::to_string(reply.status));
  }
  if (reply.status != 200 && reply.status != 201) {
    co_return failure("SESSION_START_FAILED",
                      "The focus session could not be started. Please try again in a moment.",
                      "session start answered " + std::to_string(reply.status));
  }

  co_return success(tmpl, categories);
}

}  // namespace twk::agent
