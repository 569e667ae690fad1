#include "twk/common/environment.h"

#include "twk/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace twk::common {
namespace {

namespace fs = std::filesystem;

// Spelled in pieces so that this file holds no variable name of its own.
const std::string kPrefix = std::string("TWK") + "_";
const std::string kName = kPrefix + "[A-Z0-9_]+";

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Row {
  std::string defaultValue;
  std::string meaning;
  bool operator==(const Row&) const = default;
};
using Table = std::map<std::string, Row>;

// The README's "## Settings" section: the rows of its first table (settings)
// and of its second (test seams), by variable.
std::pair<Table, Table> readmeTables(const std::string& readme) {
  std::pair<Table, Table> tables;
  std::istringstream in(readme);
  std::string line;
  bool inSection = false;
  int table = 0;  // which table the last row belonged to
  bool inTable = false;
  const std::regex row(R"(^\| `([^`]+)` \| (.*) \| (.*) \|$)");
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) {
      inSection = line == "## Settings";
      continue;
    }
    if (!inSection) continue;
    const bool isRow = line.starts_with("|");
    if (isRow && !inTable) ++table;
    inTable = isRow;
    std::smatch m;
    if (!isRow || !std::regex_match(line, m, row)) continue;
    Table& into = table == 1 ? tables.first : tables.second;
    into[m[1]] = Row{m[2], m[3]};
  }
  return tables;
}

std::vector<std::string> differences(const Table& readme, const Table& catalogue,
                                     const char* which) {
  std::vector<std::string> out;
  for (const auto& [name, want] : catalogue) {
    const auto it = readme.find(name);
    const std::string expected =
        "| `" + name + "` | " + want.defaultValue + " | " + want.meaning + " |";
    if (it == readme.end())
      out.push_back(std::string(which) + " table lacks: " + expected);
    else if (!(it->second == want))
      out.push_back(std::string(which) + " table should say: " + expected);
  }
  for (const auto& [name, row] : readme)
    if (!catalogue.count(name))
      out.push_back(std::string(which) + " table names " + name + ", not in the catalogue");
  return out;
}

// Every variable name a source spells, with where; and every read that names
// its variable by a literal instead of the catalogue's constant (outside tests).
struct Scan {
  std::map<std::string, std::string> names;  // name -> first file that spells it
  std::vector<std::string> literalReads;
};

bool isShellScript(const fs::path& path) {
  if (path.extension() == ".sh") return true;
  if (path.has_extension()) return false;
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  return first.starts_with("#!") && first.find("sh") != std::string::npos;
}

Scan scanSources(const fs::path& root) {
  Scan scan;
  const std::regex quoted("\"(" + kName + ")");
  // In scripts, a CMake option (-D<name>) has a letter before the name: skipped.
  const std::regex shellWord("(^|[^A-Za-z0-9_])(" + kName + ")");
  const std::regex literalRead(
      R"(\b(getenv|qgetenv|qEnvironmentVariable\w*|variable|secondsVariable|env|envOr)\(\s*")" +
      kPrefix);
  const std::set<std::string> code = {".cpp", ".h", ".qml", ".js"};
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    const std::string base = path.filename().string();
    if (it->is_directory()) {
      const bool buildTree = it.depth() == 0 && base.starts_with("build");
      if (base.starts_with(".") || buildTree || base == "CMakeFiles")
        it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::string rel = fs::relative(path, root).string();
    const bool isCode = code.count(path.extension().string()) > 0;
    if (!isCode && !isShellScript(path)) continue;
    const std::string text = readFile(path);
    const std::regex& pattern = isCode ? quoted : shellWord;
    const int group = isCode ? 1 : 2;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), pattern);
         m != std::sregex_iterator(); ++m)
      scan.names.emplace((*m)[group].str(), rel);
    const bool testCode = rel.find("tests/") != std::string::npos || rel.starts_with("bench/");
    if (isCode && !testCode && std::regex_search(text, literalRead))
      scan.literalReads.push_back(rel);
  }
  return scan;
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(EnvironmentCatalogue, EachVariableOnceWithItsDefaultAndMeaning) {
  std::set<std::string> seen;
  bool seamsBegun = false;
  for (const auto& v : environmentCatalogue()) {
    EXPECT_TRUE(v.name.starts_with(kPrefix)) << v.name;
    EXPECT_TRUE(seen.insert(v.name).second) << v.name << " is catalogued twice";
    EXPECT_FALSE(v.defaultValue.empty()) << v.name;
    EXPECT_FALSE(v.meaning.empty()) << v.name;
    // A "|" would split the README's row.
    EXPECT_EQ((v.defaultValue + v.meaning).find('|'), std::string::npos) << v.name;
    EXPECT_FALSE(seamsBegun && !v.testSeam) << v.name << " is a setting among the test seams";
    seamsBegun = seamsBegun || v.testSeam;
  }
}

TEST(EnvironmentCatalogue, ReadmeTablesMatchTheCatalogue) {
  Table settings, seams;
  for (const auto& v : environmentCatalogue())
    (v.testSeam ? seams : settings)[v.name] = Row{v.defaultValue, v.meaning};
  const auto [readmeSettings, readmeSeams] =
      readmeTables(readFile(fs::path(TWK_SOURCE_DIR) / "README.md"));
  std::vector<std::string> wrong = differences(readmeSettings, settings, "README's settings");
  const auto seamsWrong = differences(readmeSeams, seams, "README's test seams");
  wrong.insert(wrong.end(), seamsWrong.begin(), seamsWrong.end());
  for (const auto& w : wrong) ADD_FAILURE() << w;
}

TEST(EnvironmentCatalogue, SourcesReadOnlyCataloguedVariablesThroughItsNames) {
  std::set<std::string> catalogued;
  for (const auto& v : environmentCatalogue()) catalogued.insert(v.name);
  const Scan scan = scanSources(TWK_SOURCE_DIR);
  ASSERT_FALSE(scan.names.empty()) << "no sources found under " << TWK_SOURCE_DIR;
  for (const auto& [name, file] : scan.names)
    EXPECT_TRUE(catalogued.count(name))
        << file << " spells " << name << ", which the catalogue lacks";
  for (const auto& file : scan.literalReads)
    ADD_FAILURE() << file << " reads a variable by a literal name, not by its kEnv constant";
}

// The scan itself, on a tree where each fault it must find is planted once.
TEST(EnvironmentCatalogue, ScanFindsStrayNamesAndLiteralReads) {
  testing::TempDir dir;
  const fs::path root = dir.path();
  const std::string stray = kPrefix + "STRAY";
  write(root / "prog/src/a.cpp", "auto v = qEnvironmentVariable(\n    \"" + stray + "\");\n");
  write(root / "prog/src/b.cpp", "auto v = std::getenv(common::kEnvDaemonHome);\n");
  write(root / "prog/tests/c_test.cpp",
        "::setenv(\"" + kPrefix + "IN_TEST\", \"1\", 1); getenv(\"" + kPrefix + "IN_TEST\");\n");
  write(root / "tools/run",
        "#!/bin/sh\ncmake -D" + kPrefix + "OPTION=ON\necho ${" + kPrefix + "SCRIPT:-x}\n");
  write(root / "build/gen.cpp", "\"" + kPrefix + "GENERATED\"\n");

  const Scan scan = scanSources(root);
  std::set<std::string> names;
  for (const auto& [name, file] : scan.names) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{stray, kPrefix + "IN_TEST", kPrefix + "SCRIPT"}));
  EXPECT_EQ(scan.literalReads, std::vector<std::string>{"prog/src/a.cpp"});
}

}  // namespace
}  // namespace twk::common
