#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace twk::tools {

struct CategoryReport {
  std::vector<std::string> faults;            // one line each; none when the file is sound
  std::map<std::string, std::size_t> counts;  // entries per category
  std::size_t total = 0;
};

// Judges a category file's text (format version 2) as the agent would read it: every entry is
// a host or host and path prefix by the agent's own parseHostRule, none is repeated within a
// category, an entry under several categories is declared in "overlaps" with exactly those and
// a reason, no category is empty, and the categories are those `known` (by default the
// agent's) names.
CategoryReport checkCategoriesText(std::string_view text);
CategoryReport checkCategoriesText(std::string_view text, const std::vector<std::string>& known);

// Reads and checks the file at path: the faults on err, one line each, or the counts on out.
// Returns the exit status, 0 only for a sound file.
int runCategoryCheck(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace twk::tools
