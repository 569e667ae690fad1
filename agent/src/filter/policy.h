#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "filter/host_index.h"

namespace twk::agent {

// An always-allow or always-block entry: a host (matching itself and its subdomains) and an
// optional path prefix.
struct HostRule {
  std::string host;  // as browsers send it: internationalised labels as A-labels
  std::string pathPrefix;
  std::string typed;  // the entry as the user wrote it, for showing back to them
};

// Normalises a user's entry ("https://www.Example.com/x" -> example.com, "/x"; "nëws.example"
// -> xn--nws-jma.example); nullopt when it names no host or no valid internationalised one.
std::optional<HostRule> parseHostRule(std::string_view entry);

bool hostMatches(std::string_view ruleHost, std::string_view host);
bool ruleMatches(const HostRule& rule, std::string_view host, std::string_view path);

// Site entries per category, from the data file shipped with the agent. An entry is a host, or
// a host and a path prefix for sites where only one part is a distraction. Read once, shared
// by every policy built from it.
class CategoryTable {
 public:
  CategoryTable();
  // Format version 1 ({"NAME": [entries]}) or 2 ({"NAME": {"entries": [...]}} with a schema
  // name); throws std::invalid_argument on a malformed table.
  static CategoryTable fromJson(const nlohmann::json& doc);
  static CategoryTable load(const std::string& path);  // throws

  // The categories of the most specific entry matching the request (empty when none does), so
  // that music.youtube.com can be MUSIC while youtube.com is VIDEO, and youtube.com/shorts
  // DOOMSCROLLING.
  std::set<std::string> categoriesOf(std::string_view host, std::string_view path = {}) const;
  bool hasCategory(const std::string& name) const;
  // The entries' hosts exactly one label below domain ("a.example.com" for "example.com").
  std::vector<std::string> entriesOneLabelBelow(std::string_view domain) const;

 private:
  friend class Policy;
  struct Data {
    HostIndex index;  // each entry's value: its place in sets
    std::vector<std::set<std::string>> sets;
    std::set<std::string> names;
  };
  explicit CategoryTable(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

  // For a host as bareHost leaves it; nullptr when no entry matches.
  const std::set<std::string>* match(std::string_view host, std::string_view path) const;

  std::shared_ptr<const Data> data_;
};

// What the agent needs of a focus-session template.
struct SessionTemplate {
  std::string templateId;
  std::string intent;
  std::vector<std::string> activityModes;
  std::vector<std::string> boundaryTypes;
  std::vector<std::string> comfortExceptions;
  std::string studyField;
  std::vector<std::string> hardAllowUrls;
  std::vector<std::string> hardBlockUrls;
};

// Reads a template object; throws std::invalid_argument naming the faulty key.
SessionTemplate parseSessionTemplate(const nlohmann::json& doc);

// The distractions blocked while studying, working or creating, before comfort exceptions.
const std::vector<std::string>& defaultDistractionCategories();
// Groups no category ever blocks (search, maps, translation, reference, banking, sign-in):
// losing them breaks far more than it saves.
const std::vector<std::string>& neverBlockedCategories();
// Groups the default distractions leave alone, so that a work tool that is also a messenger
// keeps working; only the user's own choice blocks them.
const std::vector<std::string>& workCategories();
// Every category the policy gives a meaning to (the groups above), sorted: what a category
// table may name.
std::vector<std::string> knownCategories();

enum class Verdict { Allow, Block };

struct Decision {
  Verdict verdict = Verdict::Allow;
  std::string reason;   // "always-block", "always-allow", "category:NAME" or "" for the default
  std::string entry{};  // for an always entry, the entry as the user typed it
};

class Policy {
 public:
  Policy() = default;  // allows everything
  static Policy fromTemplate(const SessionTemplate& tmpl, const CategoryTable& table);

  Decision decide(std::string_view host, std::string_view path) const;
  // Whether no request to host is blocked, whatever its path: then nothing inside a connection
  // to it needs to be seen.
  bool allowsAllOf(std::string_view host) const;
  // The same for every name a certificate's name covers, since a browser sends requests for
  // any of them over a connection made for one. "*.example.com" covers each name one label
  // below example.com; a '*' anywhere but in the first label covers what cannot be told.
  bool allowsAllCoveredBy(std::string_view certificateName) const;
  const std::string& intent() const { return intent_; }
  const std::vector<std::string>& activities() const { return activities_; }
  const std::set<std::string>& blockedCategories() const { return blocked_; }

 private:
  // The category that blocks a host of these categories, or nullptr.
  const std::string* blockingCategory(const std::set<std::string>& categories) const;
  // Whether a category blocks some request to host, on some path.
  bool categoryMayBlock(std::string_view host) const;
  bool allowsAllOfHost(std::string_view host) const;

  std::string intent_;
  std::vector<std::string> activities_;
  // Each list's entries as the user typed them, in their order; the indexes hold their places.
  std::vector<std::string> blockTyped_;
  std::vector<std::string> allowTyped_;
  HostIndex block_;
  HostIndex allow_;
  std::set<std::string> blocked_;      // the defaults in force and the boundaries
  std::set<std::string> userBlocked_;  // the boundaries the user chose
  CategoryTable table_;
};

// The policy in force, swapped whole when the session's template arrives. Reads are per
// request from every engine thread, so each thread keeps its own copy and only takes the lock
// when the version has moved.
class PolicyHolder {
 public:
  PolicyHolder() : current_(std::make_shared<const Policy>()) {}

  std::shared_ptr<const Policy> get() const {
    thread_local const PolicyHolder* owner = nullptr;
    thread_local std::uint64_t seen = 0;
    thread_local std::shared_ptr<const Policy> cached;
    const std::uint64_t now = version_.load(std::memory_order_acquire);
    if (owner != this || seen != now || !cached) {
      std::lock_guard lock(mutex_);
      cached = current_;
      seen = version_.load(std::memory_order_relaxed);
      owner = this;
    }
    return cached;
  }

  void set(std::shared_ptr<const Policy> policy) {
    std::lock_guard lock(mutex_);
    current_ = std::move(policy);
    version_.fetch_add(1, std::memory_order_release);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Policy> current_;
  std::atomic<std::uint64_t> version_{1};
};

}  // namespace twk::agent
