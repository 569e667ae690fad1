/*
 * Checks a JSON table that sorts sites into categories and collects its faults as text, going on
 * wherever the rest can still be read. The text goes through parseKeepingRepeats, which also notes
 * the keys that the parsed document has lost, and Checker then walks that document. Category
 * entries and overlap names both pass through judgeEntry, so the two are compared by the same key.
 * Categories must be walked before overlaps, because the first walk fills listedIn_, which the
 * overlaps are held against. runCategoryCheck wraps this for a file and turns the report into
 * output and an exit status.
 */
#include "category_check.h"

#include "filter/policy.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

namespace twk::tools {
namespace {

using nlohmann::json;

constexpr std::string_view kSchema = "tarnwick-categories";
constexpr int kVersion = 2;

// Dumping the text as a JSON string escapes quotes and line breaks, so a name quoted in a fault
// cannot split it over two lines.
std::string inQuotes(std::string_view s) { return json(std::string(s)).dump(); }

// The set hands out its names sorted, so a message reads the same whatever order the file lists
// them in: WORK and MESSAGING give "MESSAGING, WORK".
std::string joined(const std::set<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Upper case fails here, so the label has to be in lower case already, as an A-label where it was
// not ASCII. The empty test comes first because front() and back() need at least one character.
bool isLdhLabel(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
    return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// What is wrong with the host parseHostRule made, or nullopt.
std::optional<std::string> hostFault(std::string_view host) {
  if (host.size() > 253) return "is longer than a host name can be";
  // Without a dot rfind gives npos, and npos + 1 wraps round to 0, so the whole host counts as its
  // last label.
  const auto lastDot = host.rfind('.');
  // No top-level domain is all digits: such a name is an IPv4 address in some notation.
  const std::string_view last = host.substr(lastDot + 1);
  if (std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "is an IP address, not a host name";
  for (std::string_view rest = host; !rest.empty();) {
    const auto dot = rest.find('.');
    // With no dot left, substr(0, npos) takes the whole rest, so the last label is tested before
    // the loop breaks. Two dots in a row leave an empty label, which isLdhLabel refuses.
    if (!isLdhLabel(rest.substr(0, dot))) return "is not a valid host name";
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return std::nullopt;
}

// Exactly one of the two carries the result: key stays empty whenever fault is set, so callers
// must look at fault first.
struct Judged {
  std::string key;    // the entry as the agent compares it: A-labels, lower case, no trailing dot
  std::string fault;  // empty when the entry is sound
};

// An entry judged as the agent reads it, with the forms parseHostRule would quietly accept
// (a scheme, user info, a port, a query) refused: a table entry names a site, not a URL.
Judged judgeEntry(const std::string& entry) {
  if (entry.empty()) return {{}, "is empty"};
  // The cast matters where char is signed: the bytes of a letter such as "ë" would be negative
  // there, compare below the space and be refused as control characters.
  if (std::any_of(entry.begin(), entry.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
    return {{}, "holds white space or a control character"};
  if (entry.find("://") != std::string::npos) return {{}, "has a scheme"};
  if (entry.find_first_of("?#") != std::string::npos) return {{}, "has a query or fragment"};
  const std::string host = entry.substr(0, entry.find('/'));
  if (host.find('@') != std::string::npos) return {{}, "has user info"};
  // A single colon is left for the port test below; two or more, or a bracket, can only be meant
  // as an IPv6 address.
  if (host.find('[') != std::string::npos || std::count(host.begin(), host.end(), ':') > 1)
    return {{}, "is an IP address, not a host name"};
  if (host.find(':') != std::string::npos) return {{}, "has a port"};
  // Trailing dots are dropped for the dot test alone, so "localhost." is still a name without a
  // dot. The rule below is made from the entry as written.
  std::string_view bare = host;
  while (!bare.empty() && bare.back() == '.') bare.remove_suffix(1);
  if (bare.find('.') == std::string_view::npos) return {{}, "is a name without a dot"};
  const auto rule = agent::parseHostRule(entry);
  if (!rule) return {{}, "is not a valid host name"};
  if (auto fault = hostFault(rule->host)) return {{}, *fault};
  // The path prefix is part of the key, so "youtube.com" and "youtube.com/shorts" are two entries
  // and not a repeat.
  return {rule->host + rule->pathPrefix, {}};
}

// Keys named twice in one object, which a JSON reader would silently drop to one.
struct ParsedText {
  json doc;
  std::vector<std::string> repeatedKeys;
};

// Keeps a stack with one set of keys for each object still open, so a key counts as repeated only
// within its own object: "description" may stand in each category. A key met three times is noted
// twice. A parse error is thrown on to the caller.
ParsedText parseKeepingRepeats(std::string_view text) {
  ParsedText out;
  std::vector<std::set<std::string>> open;
  const json::parser_callback_t seeKeys = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      open.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      if (!open.empty()) open.pop_back();
    } else if (event == json::parse_event_t::key && !open.empty()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (!open.back().insert(key).second) out.repeatedKeys.push_back(key);
    }
    // True keeps the value in the document; the callback only watches and filters nothing.
    return true;
  };
  out.doc = json::parse(text.begin(), text.end(), seeKeys);
  return out;
}

// Makes one pass over a parsed document and writes into the caller's report. It holds references
// to both, so they must outlive it, and run() is meant to be called once, since the totals and
// listedIn_ only grow.
class Checker {
 public:
  Checker(const json& doc, const std::vector<std::string>& known, CategoryReport& report)
      : doc_(doc), known_(known.begin(), known.end()), report_(report) {}

  // A wrong header does not end the run, but without an object of categories there is nothing to
  // walk, and the missing categories are then not listed one by one.
  void run() {
    if (!doc_.is_object()) return fault("the file must hold a JSON object");
    checkHeader();
    const auto cats = doc_.find("categories");
    if (cats == doc_.end() || !cats->is_object())
      return fault("\"categories\" must be an object of categories");
    for (const auto& [name, value] : cats->items()) checkCategory(name, value);
    for (const auto& name : known_) {
      if (!cats->contains(name)) fault("category " + name + " is missing");
    }
    checkOverlaps();
  }

 private:
  void fault(std::string text) { report_.faults.push_back(std::move(text)); }

  void checkHeader() {
    for (const auto& [key, value] : doc_.items()) {
      if (key != "schema" && key != "version" && key != "revision" && key != "categories" &&
          key != "overlaps")
        fault("unknown key " + inQuotes(key) + " at the top");
    }
    const auto schema = doc_.find("schema");
    if (schema == doc_.end() || !schema->is_string() ||
        schema->get_ref<const std::string&>() != kSchema)
      fault("\"schema\" must be " + inQuotes(kSchema));
    const auto version = doc_.find("version");
    // The integer test is needed beside the comparison, because the JSON library holds 2.0 equal
    // to 2.
    if (version == doc_.end() || !version->is_number_integer() || *version != kVersion)
      fault("\"version\" must be " + std::to_string(kVersion));
    const auto revision = doc_.find("revision");
    if (revision == doc_.end() || !revision->is_string() ||
        revision->get_ref<const std::string&>().empty())
      fault("\"revision\" must be a text");
  }

  void checkCategory(const std::string& name, const json& value) {
    // No return here: the entries of an unknown category are still judged and counted, so their
    // own faults show in the same run.
    if (!known_.count(name)) fault("category " + name + " is not one the agent knows");
    if (!value.is_object()) return fault("category " + name + " must be an object");
    for (const auto& [key, v] : value.items()) {
      if (key != "description" && key != "entries")
        fault("category " + name + ": unknown key " + inQuotes(key));
    }
    const auto description = value.find("description");
    if (description == value.end() || !description->is_string() ||
        description->get_ref<const std::string&>().empty())
      fault("category " + name + " has no description");
    const auto entries = value.find("entries");
    if (entries == value.end() || !entries->is_array())
      return fault("category " + name + " must list its entries");
    // Looks at the list as written. A list whose entries are all refused is not called empty as
    // well, which would report the same trouble twice.
    if (entries->empty()) fault("category " + name + " is empty");
    std::map<std::string, std::string> seen;  // key -> the entry as first written
    for (const auto& e : *entries) {
      if (!e.is_string()) {
        fault(name + ": " + e.dump() + " is not a text");
        continue;
      }
      const auto& text = e.get_ref<const std::string&>();
      const Judged j = judgeEntry(text);
      if (!j.fault.empty()) {
        fault(name + ": " + inQuotes(text) + " " + j.fault);
        continue;
      }
      // emplace leaves an existing key alone, so the message names the first spelling:
      // "YouTube.com." repeats "youtube.com".
      if (auto [it, fresh] = seen.emplace(j.key, text); !fresh) {
        fault(name + ": " + inQuotes(text) + " repeats " + inQuotes(it->second));
        continue;
      }
      listedIn_[j.key].insert(name);
    }
    // Counts sound, distinct entries only. An entry listed in two categories adds to both counts
    // and so twice to the total.
    report_.counts[name] = seen.size();
    report_.total += seen.size();
  }

  void checkOverlaps() {
    // Must run before the loop, which reports only entries with no declaration. One declared for
    // the wrong categories is in the map already and is not reported a second time here.
    const auto declared = declaredOverlaps();
    for (const auto& [key, names] : listedIn_) {
      if (names.size() > 1 && !declared.count(key))
        fault(inQuotes(key) + " is listed in " + joined(names) +
              " but not declared in \"overlaps\"");
    }
  }

  // The overlaps the file declares, by entry key, each held against where it is listed.
  std::map<std::string, std::set<std::string>> declaredOverlaps() {
    std::map<std::string, std::set<std::string>> declared;
    const auto overlaps = doc_.find("overlaps");
    if (overlaps == doc_.end()) return declared;
    if (!overlaps->is_object()) {
      fault("\"overlaps\" must be an object");
      return declared;
    }
    for (const auto& [entry, value] : overlaps->items()) {
      const std::string where = "overlap " + inQuotes(entry);
      const Judged j = judgeEntry(entry);
      if (!j.fault.empty()) {
        fault(where + " " + j.fault);
        continue;
      }
      if (!value.is_object()) {
        fault(where + " must be an object");
        continue;
      }
      const auto why = value.find("why");
      // A missing or blank reason is reported without skipping the rest, so the categories of the
      // same overlap are still compared.
      if (why == value.end() || !why->is_string() ||
          why->get_ref<const std::string&>().find_first_not_of(" \t") == std::string::npos)
        fault(where + " gives no reason");
      const auto cats = value.find("categories");
      if (cats == value.end() || !cats->is_array() ||
          !std::all_of(cats->begin(), cats->end(), [](const json& c) { return c.is_string(); })) {
        fault(where + " must list its categories as texts");
        continue;
      }
      std::set<std::string> names;
      for (const auto& c : *cats) names.insert(c.get<std::string>());
      // Catches two spellings of one entry, such as "Slack.com" and "slack.com". The same spelling
      // twice never gets here, as the parsed object keeps one of them.
      if (!declared.emplace(j.key, names).second) {
        fault(where + " is declared twice");
        continue;
      }
      const auto listed = listedIn_.find(j.key);
      // An overlap needs two categories, so a declaration left behind after an entry was taken out
      // of one of them is a fault, even if it was right before.
      if (listed == listedIn_.end() || listed->second.size() < 2) {
        fault(where + " no longer occurs: listed in " +
              (listed == listedIn_.end() ? "no category" : joined(listed->second) + " only"));
      } else if (listed->second != names) {
        fault(where + " is declared for " + joined(names) + " but listed in " +
              joined(listed->second));
      }
    }
    return declared;
  }

  const json& doc_;
  const std::set<std::string> known_;
  CategoryReport& report_;
  std::map<std::string, std::set<std::string>> listedIn_;  // entry key -> categories
};

}  // namespace

CategoryReport checkCategoriesText(std::string_view text) {
  return checkCategoriesText(text, agent::knownCategories());
}

CategoryReport checkCategoriesText(std::string_view text, const std::vector<std::string>& known) {
  CategoryReport report;
  ParsedText parsed;
  try {
    parsed = parseKeepingRepeats(text);
  } catch (const json::parse_error& e) {
    report.faults.push_back(std::string("not JSON: ") + e.what());
    return report;
  }
  // These come from the parse and not from the document, where one of the two values is already
  // gone; Checker sees only the one that was kept.
  for (const auto& key : parsed.repeatedKeys)
    report.faults.push_back(inQuotes(key) + " is named twice in one object");
  Checker(parsed.doc, known, report).run();
  return report;
}

int runCategoryCheck(const std::string& path, std::ostream& out, std::ostream& err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << path << ": cannot be read\n";
    return 1;
  }
  // The file is read whole before it is judged. An empty file gives an empty text, which fails as
  // not JSON.
  std::ostringstream text;
  text << in.rdbuf();
  const CategoryReport report = checkCategoriesText(text.str());
  for (const auto& f : report.faults) err << path << ": " << f << '\n';
  if (!report.faults.empty()) return 1;
  // Reached only without faults, so the counts cover every entry of the file. The map gives the
  // categories in name order.
  for (const auto& [name, count] : report.counts)
    out << std::left << std::setw(16) << name << std::right << std::setw(6) << count << '\n';
  out << std::left << std::setw(16) << "total" << std::right << std::setw(6) << report.total
      << " entries in " << report.counts.size() << " categories\n";
  return 0;
}

}  // namespace twk::tools
