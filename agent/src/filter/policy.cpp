/*
 * Decides whether a request is blocked, from the user's typed lists, a category table and the
 * session template. parseHostRule() brings each entry to one form, CategoryTable::fromJson() and
 * Policy::fromTemplate() file the entries in HostIndex tables, and the value stored there is a
 * place in a list beside the index. decide() asks the block list, then the allow list, then the
 * categories. allowsAllOf() and allowsAllCoveredBy() use the same tables to tell whether a whole
 * host or certificate name is free of blocks on every path. Request hosts pass through bareHost()
 * first, because the index compares bytes.
 */
#include "filter/policy.h"

#include "filter/idna.h"

#include "twk/common/text.h"

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

namespace twk::agent {
namespace {

std::string trimmed(std::string_view s) { return std::string(common::trim(s)); }

// A request's host: browsers send A-labels already, so only a client that sends Unicode pays
// for the conversion; a name that is not valid IDNA matches only by its bytes.
std::string bareHost(std::string_view host) {
  // Trailing dots go as well: "Example.com." becomes "example.com", the form parseHostRule() gives
  // the index keys.
  std::string h = common::isAscii(host) ? common::asciiLower(host)
                                        : toALabels(host).value_or(common::asciiLower(host));
  while (!h.empty() && h.back() == '.') h.pop_back();
  return h;
}

// A missing or null key counts as an empty list, while a wrong type throws, so a malformed
// document is refused instead of quietly losing its rules.
std::vector<std::string> stringList(const nlohmann::json& doc, const char* key) {
  std::vector<std::string> out;
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return out;
  if (!it->is_array()) throw std::invalid_argument(std::string("\"") + key + "\" must be a list");
  for (const auto& v : *it) {
    if (!v.is_string()) throw std::invalid_argument(std::string("\"") + key + "\" must hold texts");
    out.push_back(v.get<std::string>());
  }
  return out;
}

// The first key that is present and not null wins. If its value is not a text this throws, even
// when a later key holds a good one.
std::string optionalText(const nlohmann::json& doc, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) continue;
    if (!it->is_string())
      throw std::invalid_argument(std::string("\"") + key + "\" must be a text");
    return it->get<std::string>();
  }
  return {};
}

}  // namespace

std::optional<HostRule> parseHostRule(std::string_view entry) {
  HostRule rule;
  rule.typed = trimmed(entry);
  // Views into the entry until the host is converted: a long list is read entry by entry.
  std::string_view s = rule.typed;
  if (auto p = s.find("://"); p != std::string_view::npos) s.remove_prefix(p + 3);
  const auto slash = static_cast<std::size_t>(
      std::find_if(s.begin(), s.end(), [](char c) { return c == '/' || c == '?' || c == '#'; }) -
      s.begin());
  std::string_view host = s.substr(0, slash);
  if (slash != s.size()) {
    rule.pathPrefix = common::asciiLower(s.substr(slash));
    // A query straight after the host still gets a leading slash: "example.com?q=1" gives "/?q=1".
    if (rule.pathPrefix.front() != '/') rule.pathPrefix.insert(0, 1, '/');
    // A lone slash covers the whole host, so the entry is filed as one without a path.
    if (rule.pathPrefix == "/") rule.pathPrefix.clear();
  }
  if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  // The colons inside a bracketed IPv6 address do not start a port, so a host with "]" is left
  // uncut.
  if (auto colon = host.rfind(':');
      colon != std::string_view::npos && host.find(']') == std::string_view::npos)
    host = host.substr(0, colon);
  const bool lowerAlready = !common::hasAsciiUpper(host) && common::isAscii(host);
  auto ascii = lowerAlready ? toALabels(host) : toALabels(common::asciiLower(host));
  if (!ascii) return std::nullopt;
  std::string& name = *ascii;
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.rfind("www.", 0) == 0) name.erase(0, 4);
  if (name.empty() || name.find('.') == std::string::npos) return std::nullopt;
  rule.host = std::move(name);
  return rule;
}

bool hostMatches(std::string_view ruleHost, std::string_view host) {
  // Evens out only ASCII case and trailing dots; unlike bareHost() it does not convert a Unicode
  // host.
  std::string h = common::asciiLower(host);
  while (!h.empty() && h.back() == '.') h.pop_back();
  if (h == ruleHost) return true;
  // The character before the suffix must be a dot: "news.example.com" matches "example.com", but
  // "myexample.com" does not.
  return h.size() > ruleHost.size() &&
         h.compare(h.size() - ruleHost.size(), ruleHost.size(), ruleHost) == 0 &&
         h[h.size() - ruleHost.size() - 1] == '.';
}

bool ruleMatches(const HostRule& rule, std::string_view host, std::string_view path) {
  return hostMatches(rule.host, host) && pathHasPrefix(path, rule.pathPrefix);
}

namespace {

constexpr std::string_view kCategorySchema = "tarnwick-categories";

// The entries of one category: a list in version 1, an object holding the list in version 2.
const nlohmann::json& categoryEntries(const std::string& name, const nlohmann::json& value,
                                      int version) {
  if (version == 1) {
    if (!value.is_array()) throw std::invalid_argument("category " + name + " must list hosts");
    return value;
  }
  if (!value.is_object()) throw std::invalid_argument("category " + name + " must be an object");
  auto entries = value.find("entries");
  if (entries == value.end() || !entries->is_array())
    throw std::invalid_argument("category " + name + " must hold a list of entries");
  // Refers into value, so the document must outlive the use of the result.
  return *entries;
}

int tableVersion(const nlohmann::json& doc) {
  auto version = doc.find("version");
  if (version == doc.end()) return 1;  // the first tables carried no version
  // Only a JSON integer passes; 2.0 is refused.
  if (!version->is_number_integer() || (*version != 1 && *version != 2))
    throw std::invalid_argument("category table version must be 1 or 2, not " + version->dump());
  return version->get<int>();
}

}  // namespace

CategoryTable::CategoryTable() {
  // Tables made without data share one empty Data, so look-ups on them need no null check.
  static const auto kEmpty = std::make_shared<const Data>();
  data_ = kEmpty;
}

CategoryTable CategoryTable::fromJson(const nlohmann::json& doc) {
  if (!doc.is_object()) throw std::invalid_argument("category table must be an object");
  const int version = tableVersion(doc);
  // Version 2 must name its schema. A version 1 table may leave it out, but one that is given must
  // be right.
  if (auto schema = doc.find("schema"); schema != doc.end() || version == 2) {
    if (schema == doc.end() || !schema->is_string() ||
        schema->get_ref<const std::string&>() != kCategorySchema)
      throw std::invalid_argument("category table schema must be \"" +
                                  std::string(kCategorySchema) + "\"");
  }
  // A version 1 table may be the category object alone.
  const bool bare =
      !doc.contains("categories") && !doc.contains("version") && !doc.contains("schema");
  const auto found = doc.find("categories");
  // Any one of the three keys marks the document as wrapped, and then "categories" is required.
  if (!bare && found == doc.end())
    throw std::invalid_argument("category table has no \"categories\"");
  const auto& cats = bare ? doc : *found;
  if (!cats.is_object())
    throw std::invalid_argument("category table's categories must be an object");

  auto data = std::make_shared<Data>();
  // Category sets are few: each entry keeps the place of its set, not a copy.
  std::map<std::set<std::string>, HostIndex::Value> placeOf;
  const auto intern = [&](std::set<std::string> set) {
    // The next free place is offered, and emplace ignores it when the set is known already. The
    // first set gets 0, and the same set later gives 0 again.
    auto [it, fresh] = placeOf.emplace(std::move(set), data->sets.size());
    if (fresh) data->sets.push_back(it->first);
    return it->second;
  };
  // The same entry in several categories takes all of them.
  data->index = HostIndex([&](HostIndex::Value first, HostIndex::Value later) {
    if (first == later) return first;
    // A copy, since other entries may share the set at this place. With {NEWS} at 0 and {VIDEO} at
    // 1, an entry in both gets {NEWS, VIDEO} at a place of its own.
    std::set<std::string> both = data->sets[first];
    both.insert(data->sets[later].begin(), data->sets[later].end());
    return intern(std::move(both));
  });
  // Counted only to reserve room. Values of the wrong shape add nothing here and are refused by
  // categoryEntries() below.
  std::size_t entries = 0;
  for (const auto& [name, value] : cats.items()) {
    if (value.is_array()) entries += value.size();
    if (value.is_object() && value.contains("entries")) entries += value["entries"].size();
  }
  data->index.reserve(entries);
  for (const auto& [name, value] : cats.items()) {
    // Recorded before the entries are read, so hasCategory() also knows a category whose list is
    // empty.
    data->names.insert(name);
    const HostIndex::Value single = intern({name});
    for (const auto& e : categoryEntries(name, value, version)) {
      if (!e.is_string())
        throw std::invalid_argument("category " + name + " must list entries as texts");
      const auto rule = parseHostRule(e.get_ref<const std::string&>());
      // One bad entry refuses the whole table, whereas Policy::fromTemplate() skips bad entries in
      // the user's lists.
      if (!rule) {
        throw std::invalid_argument("category " + name +
                                    " lists an invalid host name: " + e.get<std::string>());
      }
      data->index.add(rule->host, rule->pathPrefix, single);
    }
  }
  // Must run while placeOf and data are still in scope: it merges repeated paths through the
  // lambda above, which refers to both, and then drops that lambda.
  data->index.finish();
  return CategoryTable(std::move(data));
}

CategoryTable CategoryTable::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read category table " + path);
  std::optional<CategoryTable> table;
  {
    // Lives in a block of its own so that it is freed before malloc_trim(), which can give back
    // only memory already released.
    nlohmann::json doc;
    try {
      doc = nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
      throw std::runtime_error("category table " + path + " is not JSON: " + e.what());
    }
    table = fromJson(doc);
  }
  // The parsed document, larger than the table, went back in small pieces that malloc would
  // keep for the whole session; the table is read once, at start.
  malloc_trim(0);
  return std::move(*table);
}

// Expects a host already in bareHost() form. The result points into the table's shared data and is
// null when no entry matches.
const std::set<std::string>* CategoryTable::match(std::string_view host,
                                                  std::string_view path) const {
  const auto place = data_->index.mostSpecific(host, path);
  return place ? &data_->sets[*place] : nullptr;
}

std::set<std::string> CategoryTable::categoriesOf(std::string_view rawHost,
                                                  std::string_view path) const {
  const auto* categories = match(bareHost(rawHost), path);
  return categories ? *categories : std::set<std::string>{};
}

bool CategoryTable::hasCategory(const std::string& name) const {
  return data_->names.count(name) > 0;
}

std::vector<std::string> CategoryTable::entriesOneLabelBelow(std::string_view domain) const {
  const auto hosts = data_->index.hostsOneLabelBelow(domain);
  std::vector<std::string> out(hosts.begin(), hosts.end());
  // The index gives its hosts in hash order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

SessionTemplate parseSessionTemplate(const nlohmann::json& doc) {
  if (!doc.is_object()) throw std::invalid_argument("template must be a JSON object");
  SessionTemplate t;
  t.templateId = optionalText(doc, {"id", "templateId"});
  t.intent = optionalText(doc, {"intent", "originalUserIntent"});
  t.activityModes = stringList(doc, "activityModes");
  t.boundaryTypes = stringList(doc, "boundaryTypes");
  t.comfortExceptions = stringList(doc, "comfortExceptions");
  t.studyField = optionalText(doc, {"studyField"});
  t.hardAllowUrls = stringList(doc, "hardAllowUrls");
  t.hardBlockUrls = stringList(doc, "hardBlockUrls");
  return t;
}

// Blocked unless the session is purely relaxing, less the session's comfort exceptions.
const std::vector<std::string>& defaultDistractionCategories() {
  static const std::vector<std::string> kDefaults = {
      "SOCIAL_MEDIA", "DOOMSCROLLING", "NEWS",  "VIDEO",    "GAMING",   "SHOPPING",
      "GAMBLING",     "ADULT_CONTENT", "MUSIC", "PODCASTS", "MESSAGING"};
  return kDefaults;
}

// One of these among a site's categories lifts any category block, even one the user chose; the
// always-block list still applies.
const std::vector<std::string>& neverBlockedCategories() {
  static const std::vector<std::string> kNever = {"SEARCH",    "MAPS",    "TRANSLATION",
                                                  "REFERENCE", "BANKING", "SIGN_IN"};
  return kNever;
}

// These lift the default blocks from a site, but not the blocks the user chose.
const std::vector<std::string>& workCategories() {
  static const std::vector<std::string> kWork = {"WORK", "ACADEMIC"};
  return kWork;
}

std::vector<std::string> knownCategories() {
  // The set drops names that occur in more than one group and leaves the result sorted.
  std::set<std::string> all;
  for (const auto* group :
       {&defaultDistractionCategories(), &neverBlockedCategories(), &workCategories()})
    all.insert(group->begin(), group->end());
  return {all.begin(), all.end()};
}

Policy Policy::fromTemplate(const SessionTemplate& tmpl, const CategoryTable& table) {
  Policy p;
  p.intent_ = tmpl.intent;
  p.activities_ = tmpl.activityModes;
  p.table_ = table;
  // An entry's value is its place in its list; of one entry given twice the first is kept,
  // the one a walk through the list would have met first.
  const auto index = [](const std::vector<std::string>& entries, HostIndex& into,
                        std::vector<std::string>& typed) {
    into.reserve(entries.size());
    typed.reserve(entries.size());
    for (const auto& e : entries) {
      auto r = parseHostRule(e);
      if (!r) continue;
      // The place is typed.size(), not the position in entries, because bad entries are skipped:
      // "a.com", "bad", "b.com" gives places 0 and 1. It is read before push_back, while it still
      // names the coming element.
      into.add(r->host, r->pathPrefix, static_cast<HostIndex::Value>(typed.size()));
      typed.push_back(std::move(r->typed));
    }
    into.finish();
  };
  index(tmpl.hardBlockUrls, p.block_, p.blockTyped_);
  index(tmpl.hardAllowUrls, p.allow_, p.allowTyped_);
  std::set<std::string> comfort;
  for (const auto& c : tmpl.comfortExceptions) comfort.insert(c);
  // No activity at all counts as focused. RELAXING alone leaves the defaults out, while RELAXING
  // with WORKING blocks both the defaults and the user's boundaryTypes.
  bool focused = tmpl.activityModes.empty();
  for (const auto& a : tmpl.activityModes) {
    if (a == "RELAXING") {
      // A relaxing session blocks exactly what the user chose to keep out.
      for (const auto& b : tmpl.boundaryTypes) p.userBlocked_.insert(b);
    } else {
      focused = true;
    }
  }
  if (focused) {
    for (const auto& c : defaultDistractionCategories()) {
      if (!comfort.count(c)) p.blocked_.insert(c);
    }
  }
  // Added after the comfort exceptions were applied, so a category that is both an exception and a
  // chosen boundary stays blocked.
  p.blocked_.insert(p.userBlocked_.begin(), p.userBlocked_.end());
  return p;
}

// The result points into categories, which must outlive it; null means nothing blocks.
const std::string* Policy::blockingCategory(const std::set<std::string>& categories) const {
  const auto inAny = [&](const std::vector<std::string>& group) {
    return std::any_of(group.begin(), group.end(),
                       [&](const std::string& g) { return categories.count(g) > 0; });
  };
  if (inAny(neverBlockedCategories())) return nullptr;
  // A site in ACADEMIC and VIDEO stays open in a focused session, unless the user chose to block
  // VIDEO.
  const auto& blocking = inAny(workCategories()) ? userBlocked_ : blocked_;
  // The set is sorted, so of several blocking categories the first by name is reported: NEWS
  // before VIDEO.
  for (const auto& c : categories) {
    if (blocking.count(c)) return &c;
  }
  return nullptr;
}

bool Policy::categoryMayBlock(std::string_view host) const {
  const auto& data = *table_.data_;
  // The path is not known here, so one blocking entry that could decide some path is enough.
  return data.index.anyDecides(
      host, [&](HostIndex::Value place) { return blockingCategory(data.sets[place]) != nullptr; });
}

// Any always-block entry beats any always-allow entry, however specific either is; the always
// lists beat every category.
Decision Policy::decide(std::string_view rawHost, std::string_view path) const {
  const std::string host = bareHost(rawHost);
  // Values are places in the user's list, so the smallest one is the first matching entry, shown
  // back as typed.
  if (auto place = block_.smallestMatching(host, path))
    return {Verdict::Block, "always-block", blockTyped_[*place]};
  if (auto place = allow_.smallestMatching(host, path))
    return {Verdict::Allow, "always-allow", allowTyped_[*place]};
  // Only the most specific entry counts: categories given to "docs.example.com" replace those of
  // "example.com" and are not added to them.
  if (const auto* categories = table_.match(host, path)) {
    if (const std::string* c = blockingCategory(*categories))
      return {Verdict::Block, "category:" + *c};
  }
  return {};
}

bool Policy::allowsAllOf(std::string_view rawHost) const {
  return allowsAllOfHost(bareHost(rawHost));
}

bool Policy::allowsAllOfHost(std::string_view host) const {
  // A block entry with a path still blocks some request to its host.
  if (block_.anyAtOrAbove(host)) return false;
  // An allow entry with a path is not enough, since it leaves the host's other paths to the
  // categories.
  if (allow_.wholeAtOrAbove(host)) return true;
  return !categoryMayBlock(host);
}

bool Policy::allowsAllCoveredBy(std::string_view certificateName) const {
  const std::string name = bareHost(certificateName);
  const auto star = name.find('*');
  if (star == std::string::npos) return allowsAllOfHost(name);
  const auto dot = name.find('.');
  // The wildcard must stand in the first label: "a.*.com" is refused. "f*.example.com" is treated
  // like "*.example.com", which covers more names and so errs towards false.
  if (dot == std::string::npos || star > dot) return false;
  const std::string_view domain = std::string_view(name).substr(dot + 1);
  if (domain.empty()) return false;
  // Some name one label below domain is blocked when a block entry is at or above domain (it
  // takes every name below), or is itself one of those names.
  if (block_.anyAtOrAbove(domain) || !block_.hostsOneLabelBelow(domain).empty()) return false;
  // Reached only when no block entry touches these names, so an allow entry for the whole domain
  // settles them all.
  if (allow_.wholeAtOrAbove(domain)) return true;
  // Most names below domain have no entry of their own and take domain's categories.
  if (categoryMayBlock(domain)) return false;
  // A host with its own entry may differ from domain, as when "games.example.com" is in GAMING and
  // "example.com" in nothing. One level is enough, because a certificate wildcard stands for a
  // single label.
  for (std::string_view entry : table_.data_->index.hostsOneLabelBelow(domain)) {
    if (!allowsAllOfHost(entry)) return false;
  }
  return true;
}

}  // namespace twk::agent
