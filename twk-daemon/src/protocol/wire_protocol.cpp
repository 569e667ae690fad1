#include "protocol/wire_protocol.h"

#include "twk/common/daemon_contract.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace twk::daemon {

using nlohmann::json;

namespace {

// Compact, UTF-8 kept as is; a text that is not UTF-8 cannot be written.
std::optional<std::string> dump(const json& j) {
  try {
    return j.dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

struct TooDeep {};

// The parser itself does not recurse, but everything after it does: the
// callback stops it at the first level beyond the bound, before that level
// is built.
std::optional<json> parse(std::string_view text) {
  const json::parser_callback_t limitDepth = [](int depth, json::parse_event_t event, json&) {
    // `depth` counts the levels around the one that starts here.
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    auto j = json::parse(text, limitDepth, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

// An integer only when the number is exactly a signed 64-bit value.
std::optional<std::int64_t> exactInt64(const json& j) {
  if (j.is_number_integer() && !j.is_number_unsigned()) return j.get<std::int64_t>();
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
  }
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // [-2^63, 2^63): the doubles that convert without overflow.
    if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
        d < 9223372036854775808.0) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

const json* member(const json& obj, const char* key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace

std::optional<PayloadValue> PayloadValue::fromJson(const json& j) {
  if (j.is_null()) return PayloadValue::null();
  if (j.is_boolean()) return PayloadValue::boolean(j.get<bool>());
  if (j.is_number()) {
    if (const auto i = exactInt64(j)) return PayloadValue::integer(*i);
    return PayloadValue::number(j.get<double>());
  }
  if (j.is_string()) return PayloadValue::string(j.get<std::string>());
  if (j.is_array()) {
    Array items;
    items.reserve(j.size());
    for (const auto& e : j) {
      auto v = fromJson(e);
      if (!v) return std::nullopt;
      items.push_back(std::move(*v));
    }
    return PayloadValue::array(std::move(items));
  }
  if (j.is_object()) {
    Object members;
    for (const auto& [k, e] : j.items()) {
      auto v = fromJson(e);
      if (!v) return std::nullopt;
      members.emplace(k, std::move(*v));
    }
    return PayloadValue::object(std::move(members));
  }
  return std::nullopt;  // "Cannot decode PayloadValue"
}

json PayloadValue::toJson() const {
  switch (kind()) {
    case Kind::String:
      return asString();
    case Kind::Int:
    case Kind::Int64:
      return asInt();
    case Kind::Double:
      return asDouble();
    case Kind::Bool:
      return asBool();
    case Kind::Array: {
      json a = json::array();
      for (const auto& e : asArray()) a.push_back(e.toJson());
      return a;
    }
    case Kind::Object: {
      json o = json::object();
      for (const auto& [k, e] : asObject()) o[k] = e.toJson();
      return o;
    }
    case Kind::Null:
      break;
  }
  return nullptr;
}

std::optional<std::string> encodePayload(const Payload& payload) {
  json o = json::object();
  for (const auto& [k, v] : payload) o[k] = v.toJson();
  return dump(o);
}

std::optional<Command> Command::decode(std::string_view text) {
  const auto j = parse(text);
  if (!j || !j->is_object()) return std::nullopt;
  const auto* action = member(*j, common::kCommandActionKey);
  const auto* payload = member(*j, common::kCommandPayloadKey);
  if (!action || !action->is_string() || !payload || !payload->is_object()) return std::nullopt;
  Command c;
  c.action = action->get<std::string>();
  for (const auto& [k, e] : payload->items()) {
    auto v = PayloadValue::fromJson(e);
    if (!v) return std::nullopt;
    c.payload.emplace(k, std::move(*v));
  }
  return c;
}

std::optional<std::string> Command::encode() const {
  json o = json::object();
  o[common::kCommandActionKey] = action;
  json p = json::object();
  for (const auto& [k, v] : payload) p[k] = v.toJson();
  o[common::kCommandPayloadKey] = std::move(p);
  return dump(o);
}

std::optional<StartPayload> StartPayload::decode(std::string_view text) {
  const auto j = parse(text);
  if (!j || !j->is_object()) return std::nullopt;
  const auto* t = member(*j, common::kStartTemplateKey);
  const auto* a = member(*j, common::kStartAuthTokenKey);
  const auto* d = member(*j, common::kStartDurationKey);
  // An integral JSON number only: 1500.5, "1500", true and null all fail.
  if (!t || !t->is_string() || !a || !a->is_string() || !d || !d->is_number_integer()) {
    return std::nullopt;
  }
  const auto seconds = exactInt64(*d);
  if (!seconds) return std::nullopt;
  StartPayload p{t->get<std::string>(), a->get<std::string>(), *seconds};
  // Optional; a payload without it starts a new session, as it always has.
  if (const auto* r = member(*j, common::kStartResumeKey); r && !r->is_null()) {
    if (!r->is_boolean()) return std::nullopt;
    p.resume = r->get<bool>();
  }
  return p;
}

std::optional<std::string> StartPayload::encode() const {
  json o = json::object();
  o[common::kStartTemplateKey] = templateId;
  o[common::kStartAuthTokenKey] = authToken;
  o[common::kStartDurationKey] = durationSeconds;
  if (resume) o[common::kStartResumeKey] = true;
  return dump(o);
}

std::optional<Response> Response::decode(std::string_view text) {
  const auto j = parse(text);
  if (!j || !j->is_object()) return std::nullopt;
  const auto* a = member(*j, common::kReplyActionKey);
  const auto* s = member(*j, common::kReplySuccessKey);
  if (!a || !a->is_string() || !s || !s->is_boolean()) return std::nullopt;
  Response r{a->get<std::string>(), s->get<bool>(), std::nullopt};
  if (const auto* m = member(*j, common::kReplyMessageKey); m && !m->is_null()) {
    if (!m->is_string()) return std::nullopt;
    r.message = m->get<std::string>();
  }
  return r;
}

std::optional<std::string> Response::encode() const {
  json o = json::object();
  o[common::kReplyActionKey] = action;
  o[common::kReplySuccessKey] = success;
  if (message) o[common::kReplyMessageKey] = *message;  // absent, never null
  return dump(o);
}

std::optional<AgentEvent> AgentEvent::decode(std::string_view text) {
  const auto j = parse(text);
  if (!j || !j->is_object()) return std::nullopt;
  const auto* a = member(*j, common::kReplyActionKey);
  const auto* m = member(*j, common::kReplyMessageKey);
  if (!a || !a->is_string() || !m || !m->is_string()) return std::nullopt;
  return AgentEvent{m->get<std::string>()};
}

std::optional<std::string> AgentEvent::encode() const {
  json o = json::object();
  o[common::kReplyActionKey] = common::kEventAction;
  o[common::kReplyMessageKey] = message;
  return dump(o);
}

}  // namespace twk::daemon
