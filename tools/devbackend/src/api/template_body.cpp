/*
 * Checks the JSON of a session template and derives from it a title and a canonical text. All
 * checks run first and the first failure ends the parse with its message. Only then are the title
 * and the canonical text built, by helpers that take the checked shape for granted and do not test
 * it again.
 */
#include "api/template_body.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

namespace twk::devbackend {
namespace {

using Labels = std::vector<std::pair<std::string_view, std::string_view>>;

// Wire values and labels as the new-session wizard offers them.
const Labels kActivities = {{"STUDYING", "Studying"},
                            {"WORKING", "Working"},
                            {"CREATIVE", "Creative"},
                            {"RELAXING", "Relaxing"}};
const Labels kStudyFields = {
    {"STEM", "STEM"},         {"BUSINESS", "Business & Finance"}, {"HUMANITIES", "Humanities"},
    {"LAW", "Law"},           {"MEDICINE", "Medicine & Health"},  {"LANGUAGES", "Languages"},
    {"ARTS", "Arts & Design"}};
const Labels kComfortExceptions = {
    {"MUSIC", "Music"}, {"PODCASTS", "Podcasts"}, {"MESSAGING", "Messaging"}};
const Labels kBoundaries = {{"WORK", "Work"},
                            {"SOCIAL_MEDIA", "Social Media"},
                            {"DOOMSCROLLING", "Doomscrolling"},
                            {"NEWS", "News"},
                            {"ACADEMIC", "Academic"},
                            {"GAMBLING", "Gambling"},
                            {"ADULT_CONTENT", "Adult Content"}};

// Longest accepted list and entry; far above anything the wizard produces.
constexpr std::size_t kMaxListEntries = 200;
constexpr std::size_t kMaxEntryLength = 2048;

// Serves as translation and as membership test: none means the wire value is unknown. The returned
// view points at a string literal, so it outlives the call.
std::optional<std::string_view> labelOf(const Labels& labels, std::string_view wire) {
  for (const auto& [value, label] : labels) {
    if (value == wire) return label;
  }
  return std::nullopt;
}

// An explicit null counts as a missing member, so {"studyField": null} and {} are treated alike.
bool isAbsent(const nlohmann::json& body, const char* key) {
  return !body.contains(key) || body.at(key).is_null();
}

// An array of texts, each in `allowed` when given.
std::optional<std::string> checkTextList(const nlohmann::json& body, const char* key, bool required,
                                         const Labels* allowed) {
  if (isAbsent(body, key)) {
    if (required) return std::string("\"") + key + "\" is required";
    return std::nullopt;
  }
  const auto& list = body.at(key);
  if (!list.is_array()) return std::string("\"") + key + "\" must be a list of texts";
  if (list.size() > kMaxListEntries) return std::string("\"") + key + "\" has too many entries";
  for (const auto& entry : list) {
    // The type test must come first, since get_ref throws on an entry that is not a text. The size
    // is in bytes.
    if (!entry.is_string() || entry.get_ref<const std::string&>().size() > kMaxEntryLength) {
      return std::string("\"") + key + "\" must be a list of texts";
    }
    // The URL lists pass no label table, so their entries are held to type and length only.
    if (allowed && !labelOf(*allowed, entry.get_ref<const std::string&>())) {
      return std::string("\"") + key +
             "\" holds an unknown value: " + entry.get_ref<const std::string&>();
    }
  }
  return std::nullopt;
}

// Conversion throws if the member is not a list of texts, so the body must have passed
// checkTextList. Absent and null both become an empty list.
std::vector<std::string> textList(const nlohmann::json& body, const char* key) {
  if (isAbsent(body, key)) return {};
  return body.at(key).get<std::vector<std::string>>();
}

std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Needs a checked body: it takes the first activity and dereferences label lookups without a test.
// Only that first activity is named, and a study field takes precedence over boundaries. STUDYING
// with LAW gives "Studying: Law"; WORKING with NEWS and GAMBLING gives "Working: blocking news,
// gambling"; WORKING alone gives "Working".
std::string buildIntent(const nlohmann::json& body) {
  const auto activities = textList(body, "activityModes");
  std::string title(*labelOf(kActivities, activities.front()));
  if (!isAbsent(body, "studyField")) {
    return title + ": " +
           std::string(*labelOf(kStudyFields, body.at("studyField").get<std::string>()));
  }
  const auto boundaries = textList(body, "boundaryTypes");
  if (boundaries.empty()) return title;
  title += ": blocking ";
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    if (i > 0) title += ", ";
    title += lowerCase(*labelOf(kBoundaries, boundaries[i]));
  }
  return title;
}

}  // namespace

// Writes both members in either case: 45 minutes gives 45 and false, no limit gives null and true.
// parseDuration accepts both forms again.
nlohmann::json CheckedDuration::toJson() const {
  nlohmann::json out = nlohmann::json::object();
  out["durationInMinutes"] = minutes ? nlohmann::json(*minutes) : nlohmann::json(nullptr);
  out["infinite"] = !minutes.has_value();
  return out;
}

// 25 minutes give 1,500,000 ms. The product cannot overflow for minutes that came through
// parseDuration, which bounds them.
std::optional<std::int64_t> CheckedDuration::lengthMs() const {
  if (!minutes) return std::nullopt;
  return *minutes * 60 * 1000;
}

std::variant<CheckedDuration, std::string> parseDuration(const nlohmann::json& value) {
  // Longer than any real session; keeps the millisecond arithmetic far from overflow.
  constexpr std::int64_t kMaxMinutes = 366LL * 24 * 60;
  if (!value.is_object()) return std::string("\"duration\" must be an object");
  // Tested ahead of the read below, because value() throws when the member has another type. A
  // null "infinite" is refused here, unlike a null in the optional members.
  if (value.contains("infinite") && !value.at("infinite").is_boolean()) {
    return std::string("\"infinite\" must be true or false");
  }
  // An infinite duration wins: any "durationInMinutes" beside it is ignored, even a malformed one.
  if (value.value("infinite", false)) return CheckedDuration{std::nullopt};
  if (isAbsent(value, "durationInMinutes")) {
    return std::string("\"durationInMinutes\" is required when the duration is finite");
  }
  const auto& minutes = value.at("durationInMinutes");
  // Goes by the JSON number type, so 25 passes while 25.0 is a floating-point value and is
  // refused.
  if (!minutes.is_number_integer()) {
    return std::string("\"durationInMinutes\" must be a whole number");
  }
  // An unsigned number beyond the signed 64-bit range turns negative in this conversion, so the
  // lower bound below catches it.
  const auto count = minutes.get<std::int64_t>();
  // The upper bound works out as 366 * 24 * 60 = 527,040 minutes, and that value itself is still
  // accepted.
  if (count <= 0 || count > kMaxMinutes) {
    return std::string("\"durationInMinutes\" must be between 1 and ") +
           std::to_string(kMaxMinutes);
  }
  return CheckedDuration{count};
}

std::variant<TemplateBody, std::string> parseTemplateBody(const nlohmann::json& body) {
  if (!body.is_object()) return std::string("The request body must be a JSON object");
  if (auto error = checkTextList(body, "activityModes", true, &kActivities)) return *error;
  // at() cannot throw here, as the required check has just passed. The title needs at least one
  // activity, since it reads the front of this list.
  if (body.at("activityModes").empty()) return std::string("\"activityModes\" must not be empty");
  if (!isAbsent(body, "studyField")) {
    const auto& field = body.at("studyField");
    if (!field.is_string() || !labelOf(kStudyFields, field.get_ref<const std::string&>())) {
      return std::string("\"studyField\" must be one of the known fields of study");
    }
  }
  if (auto error = checkTextList(body, "comfortExceptions", false, &kComfortExceptions)) {
    return *error;
  }
  if (auto error = checkTextList(body, "boundaryTypes", false, &kBoundaries)) return *error;
  if (auto error = checkTextList(body, "hardAllowUrls", false, nullptr)) return *error;
  if (auto error = checkTextList(body, "hardBlockUrls", false, nullptr)) return *error;
  // Catches only a missing member; a null duration goes on to parseDuration, which refuses it as
  // not being an object.
  if (!body.contains("duration")) return std::string("\"duration\" is required");
  auto duration = parseDuration(body.at("duration"));
  if (auto* error = std::get_if<std::string>(&duration)) return *error;

  TemplateBody out;
  // The whole body is kept, including members that no check above looked at; they do not enter the
  // canonical text.
  out.body = body;
  out.duration = std::get<CheckedDuration>(duration);
  out.canonical = canonicalOf(body);
  out.intent = buildIntent(body);
  return out;
}

// Works on a body that parseTemplateBody would accept; a missing or invalid duration makes it
// throw. Absent, null and empty lists all become [], and an infinite duration drops any minutes
// sent with it, so these spellings compare equal. List order is kept, so ["NEWS","WORK"] and
// ["WORK","NEWS"] count as different.
std::string canonicalOf(const nlohmann::json& body) {
  // Object keys are sorted by nlohmann::json, so equal choices give equal text.
  nlohmann::json described = nlohmann::json::object();
  for (const char* key :
       {"activityModes", "comfortExceptions", "boundaryTypes", "hardAllowUrls", "hardBlockUrls"}) {
    described[key] = textList(body, key);
  }
  described["studyField"] =
      isAbsent(body, "studyField") ? nlohmann::json(nullptr) : body.at("studyField");
  const auto duration = parseDuration(body.at("duration"));
  described["duration"] = std::get<CheckedDuration>(duration).toJson();
  return described.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace twk::devbackend
