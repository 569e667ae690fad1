/*
 * Makes text fit for one log line: backslash, control bytes and DEL become escapes, while other
 * bytes, UTF-8 sequences included, pass through unchanged.
 */
#include "twk/common/log_text.h"

namespace twk::common {

std::string escapeForLog(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      // Doubled so that a literal backslash before an n stays distinct from an escaped newline.
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xf]);
        } else {
          out.push_back(ch);
        }
    }
  }
  return out;
}

}  // namespace twk::common
