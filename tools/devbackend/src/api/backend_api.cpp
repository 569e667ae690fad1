/*
 * Answers the development backend's HTTP requests: it picks a handler by path and method, and each
 * handler checks the input, calls the store and builds a JSON or text reply. Handlers for
 * signed-in users first turn the token header into a user through one shared check, and pass on
 * its refusal unchanged. Helpers that can fail return either a value or a finished refusal, so a
 * handler leaves at the first problem. Times come from one injected clock shared with the password
 * reset, lockout and account parts. Confirmation links for new accounts are held in this object,
 * while users, sessions and templates live in the store.
 */
#include "api/backend_api.h"

#include "twk/common/account_contract.h"
#include "twk/common/log_text.h"

#include <charconv>
#include <chrono>
#include <string_view>
#include <vector>

#include "api/request_reading.h"
#include "api/template_body.h"
#include "crypto/secrets.h"

namespace twk::devbackend {
namespace {

using nlohmann::json;

// Used in both directions: login sets the new token in this response header, and authorize reads
// it from the same name in requests.
constexpr const char* kTokenHeader = "twktoken";
// The length limits are compared with std::string sizes, so they count bytes: a letter that takes
// two bytes in UTF-8 counts twice.
constexpr std::size_t kMaxPasswordLength = 1024;
constexpr std::size_t kMaxEmailLength = 320;
constexpr std::size_t kMaxNicknameLength = 100;
constexpr std::size_t kMaxFeedbackLength = 4000;
constexpr std::int64_t kDefaultPageSize = 20;
constexpr std::int64_t kMaxPageSize = 100;
// Keeps page × size far inside 64 bits.
constexpr std::int64_t kMaxPage = 1'000'000;

// Fixed lines for the active-session screen; a stand-in for generated ones.
const std::vector<std::string> kMotivationLines = {
    "One thing at a time. You are doing it.",
    "The hard part was starting, and you already did.",
    "Stay with it a little longer; the next idea is close.",
    "Distractions can wait. This is your time.",
    "Small steady steps add up to real progress.",
};

// Accepts a decimal number only when it fills the whole text. "12" gives 12, while "12x", "+12", "
// 12", empty text and a number too large for 64 bits give nothing. A leading minus is accepted, so
// callers must check the range themselves.
std::optional<std::int64_t> parseWhole(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Cuts the path at each slash and keeps empty parts: "/sessions/rate/abc/5" gives four parts, and
// "/a/" gives "a" and an empty one. Callers therefore test that an identifier is not empty.
// Percent escapes are left as they came.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 1;  // skip the leading slash
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

json liveSessionJson(const FocusSessionRecord& session) {
  // The duration is stored as JSON text; parsing it makes it a nested value in the reply rather
  // than a quoted string. The false argument turns off exceptions for text that does not parse.
  json duration = json::parse(session.durationJson, nullptr, false);
  return json{{"focusSessionId", session.id},
              {"focusSessionTemplateId", session.templateId},
              {"intent", session.intent},
              {"startTime", isoTime(session.startedAtMs)},
              {"duration", duration}};
}

json templateListItem(const TemplateRecord& record) {
  json item = json::parse(record.bodyJson, nullptr, false);
  // Setting a key on JSON that is neither an object nor null throws, so a body of another kind is
  // replaced by an empty object. The columns are written last and win over keys of the same name
  // in the body.
  if (!item.is_object()) item = json::object();
  item["templateId"] = record.id;
  item["originalUserIntent"] = record.intent;
  item["lastStarted"] = record.lastStartedMs ? json(*record.lastStartedMs) : json(nullptr);
  return item;
}

Response unknownTemplate(const Request& req, const std::string& id) {
  return errorReply(req, http::status::not_found, "Unknown focus session template: " + id);
}

// The allow text serves both the message and the Allow header, so it must be a comma-separated
// list of methods such as "GET, POST".
Response methodNotAllowed(const Request& req, const char* allow) {
  Response res = errorReply(req, http::status::method_not_allowed,
                            std::string("Method not allowed; use ") + allow);
  res.set(http::field::allow, allow);
  return res;
}

}  // namespace

std::int64_t systemClockMs() {
  using namespace std::chrono;
  // Wall-clock milliseconds since the Unix epoch, so stored times keep their meaning after a
  // restart, which a steady clock would not give.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The clock parameter has been moved from once clock_ is set, so the later members take clock_.
// Members are initialized in the order of their declaration in the class, which must therefore put
// clock_, store_, accounts_ and passwordLockout_ before the members that use them. Login and the
// account API share one passwordLockout_ object. The lambda keeps a pointer to this object, so the
// object must stay at its address.
BackendApi::BackendApi(BackendStore& store, Clock clock, std::ostream* log,
                       std::filesystem::path resetCodeDir)
    : store_(store),
      clock_(std::move(clock)),
      log_(log),
      passwordResets_(store.database(), clock_, ResetCodeMailbox(std::move(resetCodeDir), log)),
      passwordLockout_(store.database(), "password", "passwords", clock_),
      accounts_(store_),
      accountApi_(store_, accounts_, passwordLockout_, clock_,
                  [this](const Request& req) { return authorize(req); }) {}

Response BackendApi::handle(const Request& req) {
  Response res = route(req);
  if (log_) {
    // Logged after routing, when the status is known. The query is cut off because it can carry a
    // confirmation token: a request for "/auth/confirm?token=ab" is logged with "/auth/confirm"
    // only. Without a question mark, find gives npos and substr keeps the whole target.
    const std::string_view target = view(req.target());
    *log_ << req.method_string() << ' ' << target.substr(0, target.find('?')) << " -> "
          << res.result_int() << std::endl;
  }
  return res;
}

// Paths are compared exactly, including case and a trailing slash. The method is checked before
// the handler runs, so a wrong method gets 405 even when the request has no session token.
Response BackendApi::route(const Request& req) {
  const std::string_view target = view(req.target());
  const auto question = target.find('?');
  const std::string path(target.substr(0, question));
  const std::string query(question == std::string_view::npos ? std::string_view()
                                                             : target.substr(question + 1));
  const auto method = req.method();
  const bool get = method == http::verb::get;
  const bool post = method == http::verb::post;

  if (path == "/healthz") {
    return get ? textReply(req, http::status::ok, "ok") : methodNotAllowed(req, "GET");
  }

  if (path == "/auth/login") return post ? login(req) : methodNotAllowed(req, "POST");
  if (path == "/auth/signup") return post ? signup(req) : methodNotAllowed(req, "POST");
  if (path == "/auth/confirm") return get ? confirmEmail(req, query) : methodNotAllowed(req, "GET");
  if (path == "/auth/user") return get ? currentUser(req) : methodNotAllowed(req, "GET");
  if (path == "/auth/logout") return post ? logout(req) : methodNotAllowed(req, "POST");
  if (path == twk::common::kPasswordResetInitPath) {
    return post ? passwordResets_.requestCode(req) : methodNotAllowed(req, "POST");
  }
  if (path == twk::common::kPasswordResetPath) {
    return post ? passwordResets_.resetPassword(req) : methodNotAllowed(req, "POST");
  }

  // An empty result means that the path is none of the account API's, and the search goes on
  // below.
  if (auto account = accountApi_.route(req, path, query)) return std::move(*account);

  if (path == "/sessions/start") return post ? startSession(req) : methodNotAllowed(req, "POST");
  if (path == "/sessions/status") return get ? sessionStatus(req) : methodNotAllowed(req, "GET");
  // The client stops with GET; POST is accepted too, as it changes state.
  if (path == "/sessions/stop") {
    return get || post ? stopSession(req) : methodNotAllowed(req, "GET, POST");
  }
  if (path == "/sessions/unrated/last") {
    return get ? lastUnrated(req) : methodNotAllowed(req, "GET");
  }

  const auto parts = splitPath(path);
  // "/sessions/rate/abc/5" rates session "abc" with "5". An empty session identifier falls through
  // to 404, while an empty rating reaches the handler and is refused there as not a number.
  if (parts.size() == 4 && parts[0] == "sessions" && parts[1] == "rate" && !parts[2].empty()) {
    return post ? rateSession(req, parts[2], parts[3]) : methodNotAllowed(req, "POST");
  }

  if (path == "/focus-session-templates") {
    return get ? listTemplates(req, query) : methodNotAllowed(req, "GET");
  }
  if (path == "/focus-session-templates/new/from-template") {
    return post ? createTemplate(req) : methodNotAllowed(req, "POST");
  }
  if (parts.size() == 3 && parts[0] == "focus-session-templates" && parts[1] == "motivation" &&
      !parts[2].empty()) {
    return get ? motivation(req, parts[2]) : methodNotAllowed(req, "GET");
  }
  // Whatever single part follows the prefix is taken as a template identifier, even "motivation"
  // when nothing comes after it.
  if (parts.size() == 2 && parts[0] == "focus-session-templates" && !parts[1].empty()) {
    switch (method) {
      case http::verb::get:
        return getTemplate(req, parts[1]);
      case http::verb::patch:
        return patchTemplate(req, parts[1]);
      case http::verb::delete_:
        return deleteTemplate(req, parts[1]);
      default:
        return methodNotAllowed(req, "GET, PATCH, DELETE");
    }
  }
  return errorReply(req, http::status::not_found, "No such endpoint: " + path);
}

// Gives the user or a ready 401 reply. Handlers call this before they read the body or query, so a
// request without a valid session learns nothing about its other mistakes. The account API
// receives the same check through the constructor's lambda.
std::variant<User, Response> BackendApi::authorize(const Request& req) {
  const auto header = req.find(kTokenHeader);  // field names compare without case
  if (header == req.end() || header->value().empty()) {
    return errorReply(req, http::status::unauthorized, "Missing twktoken header");
  }
  auto user = store_.userForToken(view(header->value()));
  if (!user) return errorReply(req, http::status::unauthorized, "Invalid or expired session token");
  return *user;
}

Response BackendApi::login(const Request& req) {
  auto parsed = parseJsonBody(req);
  // The refusal is moved out of the variant, which is why parsed is not const. The same pattern
  // recurs in the handlers below.
  if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
  const json& body = std::get<json>(parsed);
  const auto email = textField(body, "email");
  const auto password = textField(body, "password");
  if (!email || !password) {
    return errorReply(req, http::status::bad_request,
                      "\"email\" and \"password\" are required texts");
  }
  // Over-long input gets the same answer as a wrong password, but returns before any hashing and
  // is not counted as a failed attempt.
  if (email->size() > kMaxEmailLength || password->size() > kMaxPasswordLength) {
    return errorReply(req, http::status::unauthorized, "Invalid email or password");
  }
  const std::string account = addressKey(*email);
  // Asked before the password is checked, so a locked account is refused even with the right
  // password. The same key must go to refusal, failed and succeeded, or failures would be counted
  // under one name and looked up under another.
  if (auto refusal = passwordLockout_.refusal(req, account)) return std::move(*refusal);
  const auto user = store_.authenticate(*email, *password);
  if (!user) {
    // Reports the failure to the lockout, which may answer with a refusal of its own in place of
    // the plain 401.
    if (auto locked = passwordLockout_.failed(req, account)) return std::move(*locked);
    return errorReply(req, http::status::unauthorized, "Invalid email or password");
  }
  passwordLockout_.succeeded(account);

  // The token must be stored first, because the device row refers to it.
  const std::string token = store_.issueToken(user->id, clock_());
  recordSignInDevice(accounts_, req, token);
  Response res =
      jsonReply(req, http::status::ok,
                {{"message", "Signed in"}, {"email", user->email}, {"userName", user->nickname}});
  // The token travels only in the header; the body holds just what the client displays.
  res.set(kTokenHeader, token);
  return res;
}

Response BackendApi::signup(const Request& req) {
  auto parsed = parseJsonBody(req);
  if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
  const json& body = std::get<json>(parsed);

  const auto rawEmail = textField(body, "email");
  // The address is trimmed, and so is the nickname further down, but the password is taken exactly
  // as sent. A missing email becomes empty text and goes through the same check as a malformed
  // one.
  const std::string email = rawEmail ? trim(*rawEmail) : std::string();
  const auto password = textField(body, "password");
  const auto passwordAgain = textField(body, "passwordAgain");
  const auto username = textField(body, "username");
  const auto bad = [&req](const std::string& message) {
    return errorReply(req, http::status::bad_request, message);
  };

  if (!plausibleEmail(email) || email.size() > kMaxEmailLength) {
    return bad("Please enter a valid email address.");
  }
  if (!password || password->size() < 6) return bad("Password must be at least 6 characters");
  if (password->size() > kMaxPasswordLength) return bad("Password is too long");
  if (!passwordAgain || *passwordAgain != *password) return bad("Passwords do not match");
  // Only the JSON value true counts. A missing key gives null, and neither the text "true" nor the
  // number 1 equals true.
  if (body.value("ageConfirmed", json()) != json(true)) {
    return bad("Please confirm that you are at least 18 years old.");
  }
  const auto tos = textField(body, "consentTosVersion");
  const auto privacy = textField(body, "consentPrivacyVersion");
  if (!tos || tos->empty() || !privacy || privacy->empty()) {
    return bad("Please accept the terms of service and the privacy policy.");
  }
  // Consent counts only for the documents the application shows now.
  if (*tos != twk::common::kConsentVersion || *privacy != twk::common::kConsentVersion) {
    return bad("Please accept the current terms of service and privacy policy.");
  }
  std::string nickname = username ? trim(*username) : std::string();
  // A missing or blank username falls back to the email address.
  if (nickname.empty()) nickname = email;
  if (nickname.size() > kMaxNicknameLength) return bad("The nickname is too long");

  // The store decides whether the address is free, and an empty result becomes 409. There is no
  // separate lookup beforehand that could be out of date by the time of the insert.
  const auto user = store_.addUser(email, nickname, *password);
  if (!user) {
    return errorReply(req, http::status::conflict, "An account with this email already exists.");
  }
  // There is no mail here: the link the mail would carry goes to the log, as reset codes do.
  const std::string token = randomHex(16);
  // Kept in this object and not in the store, so a link works only while the object lives. Signing
  // in does not depend on it: login never looks here.
  confirmations_[token] = user->email;
  if (log_) {
    // The Host header and the address come from the request, so both are escaped before they enter
    // the log. Without a Host header the link points to 127.0.0.1.
    const std::string host = twk::common::escapeForLog(view(req[http::field::host]));
    *log_ << "Confirmation link for " << twk::common::escapeForLog(user->email) << ": http://"
          << (host.empty() ? "127.0.0.1" : host) << "/auth/confirm?token=" << token << std::endl;
  }
  return jsonReply(req, http::status::created,
                   {{"message", "Account created for " + user->email + ". You can sign in now."}});
}

Response BackendApi::confirmEmail(const Request& req, const std::string& query) {
  const auto token = queryValue(query, "token");
  // A missing token takes the same way as an unknown one: both end at end() and get 404.
  const auto it = token ? confirmations_.find(*token) : confirmations_.end();
  if (it == confirmations_.end()) {
    return textReply(req, http::status::not_found,
                     "This confirmation link is not valid, or it was followed already.");
  }
  // Copied first, because erasing the entry destroys the text it refers to. The erase makes the
  // link work once; following it again gives 404.
  const std::string email = it->second;
  confirmations_.erase(it);
  return textReply(req, http::status::ok,
                   "The address " + email + " is confirmed. You can close this page and sign in.");
}

Response BackendApi::currentUser(const Request& req) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const User& user = std::get<User>(auth);
  // Addresses are taken as confirmed: the development backend sends no e-mail.
  json profile = {{"userName", user.nickname}, {"email", user.email}, {"verified", true}};
  // Adds to the profile in place, so it must run before the reply is built.
  accountApi_.addPendingChanges(user.id, profile);
  return jsonReply(req, http::status::ok, profile);
}

Response BackendApi::logout(const Request& req) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  // authorize has just accepted this header, so it is known to be present and not empty here.
  store_.revokeToken(view(req[kTokenHeader]));
  return jsonReply(req, http::status::ok, {{"message", "Signed out"}});
}

Response BackendApi::startSession(const Request& req) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const User& user = std::get<User>(auth);
  auto parsed = parseJsonBody(req);
  if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
  const auto templateId = textField(std::get<json>(parsed), "focusSessionTemplateId");
  if (!templateId || templateId->empty()) {
    return errorReply(req, http::status::bad_request, "\"focusSessionTemplateId\" is required");
  }
  const auto record = store_.findTemplate(user.id, *templateId);
  if (!record) return unknownTemplate(req, *templateId);
  const json body = json::parse(record->bodyJson, nullptr, false);
  // The stored duration is checked again before use. If the stored body is not an object or has no
  // duration, parseDuration receives null.
  const auto duration = parseDuration(body.is_object() ? body.value("duration", json()) : json());
  if (const auto* error = std::get_if<std::string>(&duration)) {
    // 422 rather than 400, because the request itself is well formed and the trouble lies in the
    // stored template.
    return errorReply(req, http::status::unprocessable_entity,
                      "The template's duration is invalid: " + *error);
  }
  const auto& checked = std::get<CheckedDuration>(duration);
  // The checked duration is handed over in two forms: as JSON text, which liveSessionJson later
  // parses for the client, and as a length in milliseconds.
  const auto session =
      store_.startSession(user.id, *record, checked.toJson().dump(), checked.lengthMs(), clock_());
  return jsonReply(req, http::status::ok, liveSessionJson(session));
}

Response BackendApi::sessionStatus(const Request& req) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const auto live = store_.liveSession(std::get<User>(auth).id, clock_());
  // No live session is a normal state, so the client gets an empty reply and not an error.
  // lastUnrated answers the same way when there is nothing to rate.
  if (!live) return emptyReply(req);
  return jsonReply(req, http::status::ok, liveSessionJson(*live));
}

Response BackendApi::stopSession(const Request& req) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  // Stopping when nothing runs is not an error: the client may stop twice.
  const bool stopped = store_.stopLiveSession(std::get<User>(auth).id, clock_());
  return jsonReply(req, http::status::ok,
                   {{"message", stopped ? "Focus session stopped" : "No live focus session"}});
}

Response BackendApi::lastUnrated(const Request& req) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const auto id = store_.lastUnratedSession(std::get<User>(auth).id, clock_());
  if (!id) return emptyReply(req);
  return jsonReply(req, http::status::ok, {{"focusSessionId", *id}});
}

Response BackendApi::rateSession(const Request& req, const std::string& sessionId,
                                 const std::string& rating) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const auto value = parseWhole(rating);
  // The range is checked on the 64-bit value, so the later cast to int cannot lose anything. "0",
  // "6" and "4.5" all get 400, the last because parsing stops at the point.
  if (!value || *value < 1 || *value > 5) {
    return errorReply(req, http::status::bad_request,
                      "The rating must be a whole number from 1 to 5");
  }
  std::optional<std::string> feedback;
  // Feedback is optional: a blank body, a body without the key and a null value all leave it
  // unset. An empty string is different and is passed on as given text.
  if (!trim(req.body()).empty()) {
    auto parsed = parseJsonBody(req);
    if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
    const json& body = std::get<json>(parsed);
    if (body.contains("feedback") && !body.at("feedback").is_null()) {
      if (!body.at("feedback").is_string()) {
        return errorReply(req, http::status::bad_request, "\"feedback\" must be a text");
      }
      feedback = body.at("feedback").get<std::string>();
      if (feedback->size() > kMaxFeedbackLength) {
        return errorReply(req, http::status::bad_request, "\"feedback\" is too long");
      }
    }
  }
  if (!store_.rateSession(std::get<User>(auth).id, sessionId, static_cast<int>(*value), feedback,
                          clock_())) {
    return errorReply(req, http::status::not_found, "Unknown focus session: " + sessionId);
  }
  return jsonReply(req, http::status::ok, {{"message", "Rating saved"}});
}

Response BackendApi::listTemplates(const Request& req, const std::string& query) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const auto pageText = queryValue(query, "page");
  const auto sizeText = queryValue(query, "size");
  // A missing parameter takes its default, but one that is present and malformed becomes empty and
  // is refused below instead of silently using the default.
  const auto page = pageText ? parseWhole(*pageText) : std::optional<std::int64_t>(0);
  const auto size =
      sizeText ? parseWhole(*sizeText) : std::optional<std::int64_t>(kDefaultPageSize);
  if (!page || *page < 0 || *page > kMaxPage) {
    return errorReply(req, http::status::bad_request, "\"page\" must be a whole number from 0");
  }
  if (!size || *size < 1 || *size > kMaxPageSize) {
    return errorReply(req, http::status::bad_request,
                      "\"size\" must be a whole number from 1 to " + std::to_string(kMaxPageSize));
  }
  // Starts as an array so that a page without templates is sent as [] and not as null.
  json items = json::array();
  // Pages count from 0, so page 2 with size 20 skips 40 templates and asks for the next 20. Both
  // factors have passed their limits by now, which caps the product at 1,000,000 × 100 =
  // 100,000,000.
  for (const auto& record : store_.listTemplates(std::get<User>(auth).id, *page * *size, *size)) {
    items.push_back(templateListItem(record));
  }
  return jsonReply(req, http::status::ok, items);
}

Response BackendApi::createTemplate(const Request& req) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const User& user = std::get<User>(auth);
  auto parsed = parseJsonBody(req);
  if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
  auto checked = parseTemplateBody(std::get<json>(parsed));
  if (auto* error = std::get_if<std::string>(&checked)) {
    return errorReply(req, http::status::bad_request, *error);
  }
  auto& described = std::get<TemplateBody>(checked);
  // Looks for the same canonical form among this user's templates before a new identifier is made.
  // A match is answered with 200 and the existing identifier, and the client tells the two
  // outcomes apart by "action".
  if (auto existing = store_.findTemplateByCanonical(user.id, described.canonical)) {
    return jsonReply(req, http::status::ok,
                     {{"action", "DUPLICATE"},
                      {"id", *existing},
                      {"response", "This focus template already exists."}});
  }
  // The body text stays empty at first because the body must carry the new identifier, which is
  // written into it before it is serialized.
  TemplateRecord record{randomUuid(), {}, described.intent, std::nullopt};
  described.body["id"] = record.id;
  described.body["intent"] = record.intent;
  // Writes compact JSON. With the replace handler, bytes that are not valid UTF-8 become
  // replacement characters, where the default handler would throw.
  record.bodyJson = described.body.dump(-1, ' ', false, json::error_handler_t::replace);
  // The canonical form was taken before the random identifier entered the body, so that identifier
  // cannot keep two equal templates from matching.
  store_.insertTemplate(user.id, record, described.canonical, clock_());
  return jsonReply(req, http::status::ok,
                   {{"action", "CREATED"}, {"id", record.id}, {"response", described.body}});
}

Response BackendApi::getTemplate(const Request& req, const std::string& id) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const auto record = store_.findTemplate(std::get<User>(auth).id, id);
  if (!record) return unknownTemplate(req, id);
  return jsonReply(req, http::status::ok, json::parse(record->bodyJson, nullptr, false));
}

Response BackendApi::patchTemplate(const Request& req, const std::string& id) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  const User& user = std::get<User>(auth);
  auto parsed = parseJsonBody(req);
  if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
  // The whole request body is the duration, not an object with a "duration" key. It is checked
  // before the template is looked up, so a bad duration gets 400 even for an unknown identifier.
  const auto duration = parseDuration(std::get<json>(parsed));
  if (const auto* error = std::get_if<std::string>(&duration)) {
    return errorReply(req, http::status::bad_request, *error);
  }
  const auto record = store_.findTemplate(user.id, id);
  if (!record) return unknownTemplate(req, id);
  json body = json::parse(record->bodyJson, nullptr, false);
  if (!body.is_object()) body = json::object();
  // Only the duration is replaced; the other keys of the stored body stay as they were.
  body["duration"] = std::get<CheckedDuration>(duration).toJson();
  // The canonical form is computed anew from the changed body, so that a later createTemplate
  // compares against the template as it now stands.
  store_.updateTemplate(user.id, id, body.dump(-1, ' ', false, json::error_handler_t::replace),
                        canonicalOf(body));
  return jsonReply(req, http::status::ok, body);
}

Response BackendApi::deleteTemplate(const Request& req, const std::string& id) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  // The store's result decides the answer, so no lookup is needed first: false becomes the same
  // 404 that getTemplate gives.
  if (!store_.deleteTemplate(std::get<User>(auth).id, id)) {
    return unknownTemplate(req, id);
  }
  return jsonReply(req, http::status::ok, {{"message", "Template deleted"}});
}

Response BackendApi::motivation(const Request& req, const std::string& id) {
  auto auth = authorize(req);
  if (auto* refusal = std::get_if<Response>(&auth)) return std::move(*refusal);
  // Any identifier gets the lines: a resumed session asks with its session identifier.
  json lines = json::array();
  // Each of the five lines becomes its own object, and all carry the identifier from the path,
  // which is echoed without a lookup.
  for (const auto& line : kMotivationLines) {
    lines.push_back({{"templateId", id}, {"content", line}});
  }
  return jsonReply(req, http::status::ok, lines);
}

}  // namespace twk::devbackend
