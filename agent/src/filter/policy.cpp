#include "filter/policy.h"

#include "filter/idna.h"

#include "twk/common/text.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace twk::agent {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view s) { return std::string(common::trim(s)); }

// A request's host: browsers send A-labels already, so only a client that sends Unicode pays
// for the conversion; a name that is not valid IDNA matches only by its bytes.
std::string bareHost(std::string_view host) {
  const bool ascii = std::all_of(host.begin(), host.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string h = ascii ? lower(host) : toALabels(host).value_or(lower(host));
  while (!h.empty() && h.back() == '.') h.pop_back();
  return h;
}

bool isOneLabelBelow(std::string_view name, std::string_view domain) {
  if (name.size() <= domain.size() + 1 || !name.ends_with(domain)) return false;
  const std::string_view label = name.substr(0, name.size() - domain.size() - 1);
  return name[label.size()] == '.' && label.find('.') == std::string_view::npos;
}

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
  std::string s = lower(rule.typed);
  if (auto p = s.find("://"); p != std::string::npos) s.erase(0, p + 3);
  auto slash = s.find_first_of("/?#");
  std::string host = s.substr(0, slash);
  if (slash != std::string::npos) {
    rule.pathPrefix = s.substr(slash);
    if (rule.pathPrefix.front() != '/') rule.pathPrefix = "/" + rule.pathPrefix;
    if (rule.pathPrefix == "/") rule.pathPrefix.clear();
  }
  if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (auto colon = host.rfind(':');
      colon != std::string::npos && host.find(']') == std::string::npos)
    host.erase(colon);
  auto ascii = toALabels(host);
  if (!ascii) return std::nullopt;
  host = std::move(*ascii);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  if (host.empty() || host.find('.') == std::string::npos) return std::nullopt;
  rule.host = host;
  return rule;
}

bool hostMatches(std::string_view ruleHost, std::string_view host) {
  std::string h = lower(host);
  while (!h.empty() && h.back() == '.') h.pop_back();
  if (h == ruleHost) return true;
  return h.size() > ruleHost.size() &&
         h.compare(h.size() - ruleHost.size(), ruleHost.size(), ruleHost) == 0 &&
         h[h.size() - ruleHost.size() - 1] == '.';
}

bool ruleMatches(const HostRule& rule, std::string_view host, std::string_view path) {
  if (!hostMatches(rule.host, host)) return false;
  if (rule.pathPrefix.empty()) return true;
  return lower(path).rfind(rule.pathPrefix, 0) == 0;
}

CategoryTable CategoryTable::fromJson(const nlohmann::json& doc) {
  CategoryTable table;
  const auto& cats = doc.contains("categories") ? doc.at("categories") : doc;
  if (!cats.is_object()) throw std::invalid_argument("category table must be an object");
  for (const auto& [name, value] : cats.items()) {
    // Format 2 keeps a category's entries beside its description.
    const auto& hosts =
        value.is_object() && value.contains("entries") ? value.at("entries") : value;
    if (!hosts.is_array()) throw std::invalid_argument("category " + name + " must list hosts");
    table.names_.insert(name);
    for (const auto& h : hosts) {
      if (!h.is_string()) throw std::invalid_argument("category " + name + " must list host texts");
      // Entries with a path prefix are not matched by this table.
      if (h.get_ref<const std::string&>().find('/') != std::string::npos) continue;
      auto host = toALabels(h.get<std::string>());
      if (!host) {
        throw std::invalid_argument("category " + name +
                                    " lists an invalid host name: " + h.get<std::string>());
      }
      table.bySuffix_[*host].insert(name);
    }
  }
  return table;
}

CategoryTable CategoryTable::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read category table " + path);
  return fromJson(nlohmann::json::parse(in));
}

std::set<std::string> CategoryTable::categoriesOf(std::string_view rawHost) const {
  const std::string host = bareHost(rawHost);
  // Walk from the full name to shorter suffixes: the first hit is the most specific.
  std::string_view rest = host;
  while (!rest.empty()) {
    auto it = bySuffix_.find(std::string(rest));
    if (it != bySuffix_.end()) return it->second;
    auto dot = rest.find('.');
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return {};
}

bool CategoryTable::hasCategory(const std::string& name) const { return names_.count(name) > 0; }

std::vector<std::string> CategoryTable::entriesOneLabelBelow(std::string_view domain) const {
  std::vector<std::string> out;
  for (const auto& [suffix, categories] : bySuffix_) {
    if (isOneLabelBelow(suffix, domain)) out.push_back(suffix);
  }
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

const std::vector<std::string>& defaultDistractionCategories() {
  static const std::vector<std::string> kDefaults = {
      "SOCIAL_MEDIA", "DOOMSCROLLING", "NEWS",  "VIDEO",    "GAMING",   "SHOPPING",
      "GAMBLING",     "ADULT_CONTENT", "MUSIC", "PODCASTS", "MESSAGING"};
  return kDefaults;
}

const std::vector<std::string>& neverBlockedCategories() {
  static const std::vector<std::string> kNever = {"SEARCH",    "MAPS",    "TRANSLATION",
                                                  "REFERENCE", "BANKING", "SIGN_IN"};
  return kNever;
}

const std::vector<std::string>& workCategories() {
  static const std::vector<std::string> kWork = {"WORK", "ACADEMIC"};
  return kWork;
}

std::vector<std::string> knownCategories() {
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
  p.ownedTable_ = std::make_shared<const CategoryTable>(table);
  p.table_ = p.ownedTable_.get();
  for (const auto& e : tmpl.hardBlockUrls) {
    if (auto r = parseHostRule(e)) p.block_.push_back(*r);
  }
  for (const auto& e : tmpl.hardAllowUrls) {
    if (auto r = parseHostRule(e)) p.allow_.push_back(*r);
  }
  std::set<std::string> comfort;
  for (const auto& c : tmpl.comfortExceptions) comfort.insert(c);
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
  p.blocked_.insert(p.userBlocked_.begin(), p.userBlocked_.end());
  return p;
}

const std::string* Policy::blockingCategory(const std::set<std::string>& categories) const {
  const auto inAny = [&](const std::vector<std::string>& group) {
    return std::any_of(group.begin(), group.end(),
                       [&](const std::string& g) { return categories.count(g) > 0; });
  };
  if (inAny(neverBlockedCategories())) return nullptr;
  const auto& blocking = inAny(workCategories()) ? userBlocked_ : blocked_;
  for (const auto& c : categories) {
    if (blocking.count(c)) return &c;
  }
  return nullptr;
}

bool Policy::categoryBlocks(std::string_view host) const {
  return table_ && blockingCategory(table_->categoriesOf(host)) != nullptr;
}

Decision Policy::decide(std::string_view rawHost, std::string_view path) const {
  const std::string host = bareHost(rawHost);
  for (const auto& r : block_) {
    if (ruleMatches(r, host, path)) return {Verdict::Block, "always-block", r.typed};
  }
  for (const auto& r : allow_) {
    if (ruleMatches(r, host, path)) return {Verdict::Allow, "always-allow", r.typed};
  }
  if (table_) {
    const auto categories = table_->categoriesOf(host);
    if (const std::string* c = blockingCategory(categories))
      return {Verdict::Block, "category:" + *c};
  }
  return {};
}

bool Policy::allowsAllOf(std::string_view rawHost) const {
  const std::string host = bareHost(rawHost);
  // A block entry with a path still blocks some request to its host.
  for (const auto& r : block_) {
    if (hostMatches(r.host, host)) return false;
  }
  for (const auto& r : allow_) {
    if (r.pathPrefix.empty() && hostMatches(r.host, host)) return true;
  }
  return !categoryBlocks(host);
}

bool Policy::allowsAllCoveredBy(std::string_view certificateName) const {
  const std::string name = bareHost(certificateName);
  const auto star = name.find('*');
  if (star == std::string::npos) return allowsAllOf(name);
  const auto dot = name.find('.');
  if (dot == std::string::npos || star > dot) return false;
  const std::string domain = name.substr(dot + 1);
  if (domain.empty()) return false;
  // Some name one label below domain is blocked when a block entry is at or above domain (it
  // takes every name below), or is itself one of those names.
  for (const auto& r : block_) {
    if (hostMatches(r.host, domain) || isOneLabelBelow(r.host, domain)) return false;
  }
  for (const auto& r : allow_) {
    if (r.pathPrefix.empty() && hostMatches(r.host, domain)) return true;
  }
  if (!table_) return true;
  // Most names below domain have no entry of their own and take domain's categories.
  if (categoryBlocks(domain)) return false;
  for (const auto& entry : table_->entriesOneLabelBelow(domain)) {
    if (!allowsAllOf(entry)) return false;
  }
  return true;
}

}  // namespace twk::agent
