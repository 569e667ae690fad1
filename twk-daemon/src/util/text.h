#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "twk/common/text.h"

namespace twk::daemon {

using common::trim;

bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

std::string toUpper(std::string_view s);

// Number of code points in valid UTF-8 text: the unit the line limits count in.
std::size_t codePointCount(std::string_view utf8);

bool isValidUtf8(std::string_view bytes);

// Turns a byte stream into UTF-8 text chunks. A multi-byte character split
// between two reads is carried over rather than failing both chunks; bytes
// that can never be UTF-8 make the chunk invalid.
class Utf8ChunkDecoder {
 public:
  // False when the chunk is not UTF-8; `out` then holds nothing and the
  // carried-over bytes are dropped with it.
  bool decode(std::string_view bytes, std::string& out);
  void clear() { pending_.clear(); }

 private:
  std::string pending_;
};

}  // namespace twk::daemon
