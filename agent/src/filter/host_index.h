#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace twk::agent {

// Whether path starts with prefix, ignoring ASCII case in path; prefix is lower case already.
bool pathHasPrefix(std::string_view path, std::string_view lowerPrefix);

// Site entries keyed by host: each entry matches its host and every subdomain, some only under
// a path prefix. A look-up probes the request host's suffixes from the full name down, one hash
// probe per label, so its cost follows the request and not the number of entries.
class HostIndex {
 public:
  using Value = std::uint32_t;  // what the owner keeps per entry: a rule's place, a category set
  // Combines the values of one entry given twice (same host, same path); only called while
  // building, finish() lets it go. Without one, the first value stays.
  using Merge = std::function<Value(Value first, Value later)>;

  HostIndex() = default;
  explicit HostIndex(Merge merge) : merge_(std::move(merge)) {}

  // Room for about this many hosts, so that building does not rehash on the way.
  void reserve(std::size_t hosts) { nodes_.reserve(hosts); }
  // host and pathPrefix as parseHostRule leaves them (lower case, A-labels); "" for no path.
  void add(std::string_view host, std::string_view pathPrefix, Value value);
  // Orders each host's paths and groups the hosts by parent; call once, after the last add.
  void finish();

  // The most specific entry matching the request: the longest matching host, and on it the
  // longest matching path prefix before the host alone.
  std::optional<Value> mostSpecific(std::string_view host, std::string_view path) const;
  // The smallest value of all entries matching the request.
  std::optional<Value> smallestMatching(std::string_view host, std::string_view path) const;
  // Whether some entry, with or without a path, is for host or a parent of it.
  bool anyAtOrAbove(std::string_view host) const;
  // Whether an entry without a path is for host or a parent of it.
  bool wholeAtOrAbove(std::string_view host) const;
  // Whether pred holds for some entry that mostSpecific gives for a request to host on some
  // path: the path entries down to the nearest host-only entry, and that entry.
  bool anyDecides(std::string_view host, const std::function<bool(Value)>& pred) const;
  // The entries' hosts exactly one label below domain ("a.example.com" for "example.com"), in
  // no particular order.
  std::span<const std::string_view> hostsOneLabelBelow(std::string_view domain) const;

  bool empty() const { return nodes_.empty(); }

 private:
  static constexpr Value kNone = UINT32_MAX;
  struct PathEntry {
    std::string prefix;
    Value value;
  };
  struct Node {
    Value whole = kNone;
    std::vector<PathEntry> paths;  // longest prefix first
  };
  // Transparent, so that a suffix of the request host is looked up without building a string.
  // Cheap enough that the table need not keep each key's hash beside it.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };

  const Node* find(std::string_view host) const;
  Value merged(Value first, Value later) const;
  std::string_view keep(std::string_view name);

  Merge merge_;
  // The hosts' names, side by side in blocks that never move: one allocation per block, not
  // one per name.
  std::vector<std::unique_ptr<char[]>> names_;
  char* namesNext_ = nullptr;
  std::size_t namesLeft_ = 0;
  std::unordered_map<std::string_view, Node, Hash, std::equal_to<>> nodes_;
  // Every host, grouped by parent; the views point into nodes_' keys, which never move.
  std::vector<std::string_view> byParent_;
  std::unordered_map<std::string_view, std::pair<std::uint32_t, std::uint32_t>, Hash,
                     std::equal_to<>>
      parents_;  // parent -> [begin, end) in byParent_
};

}  // namespace twk::agent
