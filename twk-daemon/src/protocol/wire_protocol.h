#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace twk::daemon {

// The deepest nesting of arrays and objects a frame may hold, the frame's own
// object counted. Reading a payload value recurses once per level, so a frame
// of nothing but "[" would otherwise run the daemon out of stack.
inline constexpr int kMaxJsonDepth = 64;

// Any JSON value inside a command's payload. The two integer cases share a
// range; decoding always picks `Int`.
class PayloadValue {
 public:
  using Array = std::vector<PayloadValue>;
  using Object = std::map<std::string, PayloadValue>;
  enum class Kind { String, Int, Int64, Double, Bool, Array, Object, Null };

  PayloadValue() : value_(std::in_place_index<7>, nullptr) {}
  static PayloadValue string(std::string s) {
    return PayloadValue(std::in_place_index<0>, std::move(s));
  }
  static PayloadValue integer(std::int64_t v) { return PayloadValue(std::in_place_index<1>, v); }
  static PayloadValue int64(std::int64_t v) { return PayloadValue(std::in_place_index<2>, v); }
  static PayloadValue number(double v) { return PayloadValue(std::in_place_index<3>, v); }
  static PayloadValue boolean(bool v) { return PayloadValue(std::in_place_index<4>, v); }
  static PayloadValue array(Array v) { return PayloadValue(std::in_place_index<5>, std::move(v)); }
  static PayloadValue object(Object v) {
    return PayloadValue(std::in_place_index<6>, std::move(v));
  }
  static PayloadValue null() { return PayloadValue(); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const std::string& asString() const { return std::get<0>(value_); }
  std::int64_t asInt() const {
    return value_.index() == 1 ? std::get<1>(value_) : std::get<2>(value_);
  }
  double asDouble() const { return std::get<3>(value_); }
  bool asBool() const { return std::get<4>(value_); }
  const Array& asArray() const { return std::get<5>(value_); }
  const Object& asObject() const { return std::get<6>(value_); }

  // Tries the cases in their fixed order; nothing when no case fits.
  static std::optional<PayloadValue> fromJson(const nlohmann::json& j);
  nlohmann::json toJson() const;

  friend bool operator==(const PayloadValue&, const PayloadValue&) = default;

 private:
  template <std::size_t I, typename T>
  PayloadValue(std::in_place_index_t<I> i, T&& v) : value_(i, std::forward<T>(v)) {}

  std::variant<std::string, std::int64_t, std::int64_t, double, bool, Array, Object, std::nullptr_t>
      value_;
};

using Payload = std::map<std::string, PayloadValue>;

struct Command {
  std::string action;
  Payload payload;

  // Nothing for text that is not a command, nested deeper than kMaxJsonDepth
  // included.
  static std::optional<Command> decode(std::string_view text);
  std::optional<std::string> encode() const;
};

// "resume": true asks for a session that the session service holds live
// already (the user-interface program started again mid-session): when the
// daemon's running session has this template and token and its agent serves,
// the reply is Success true at once and nothing is restarted; otherwise the
// agent starts in resume mode (it does not open the session a second time).
// `durationSeconds` is then the time left.
struct StartPayload {
  std::string templateId;  // "focusSessionTemplate" on the wire
  std::string authToken;
  std::int64_t durationSeconds = 0;
  bool resume = false;

  static std::optional<StartPayload> decode(std::string_view text);
  std::optional<std::string> encode() const;
};

struct Response {
  std::string action;
  bool success = false;
  std::optional<std::string> message;

  static std::optional<Response> decode(std::string_view text);
  // Nothing when a text is not UTF-8: such a frame is dropped.
  std::optional<std::string> encode() const;
};

// {"Action": "EVENT", "Message": <the event line's JSON text>}
struct AgentEvent {
  std::string message;

  static std::optional<AgentEvent> decode(std::string_view text);
  std::optional<std::string> encode() const;
};

// A payload written back to JSON text (START reads its payload this way).
std::optional<std::string> encodePayload(const Payload& payload);

}  // namespace twk::daemon
