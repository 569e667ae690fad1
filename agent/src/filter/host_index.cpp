/*
 * Builds a table of site entries once and then answers look-ups from it. add() files each value
 * under its host, and finish() merges repeated paths, puts them in the order that mostSpecific()
 * relies on and groups the hosts by parent for hostsOneLabelBelow(). The request look-ups start at
 * the full host and drop one leading label at a time through toParent(), so "a.b.c" is tried as
 * "a.b.c", "b.c" and "c". Keys are compared byte by byte, so a request host must come in the same
 * form as the hosts given to add().
 */
#include "filter/host_index.h"

#include <algorithm>

namespace twk::agent {
namespace {

// Moves host to its parent ("a.b.c" -> "b.c"); false when no label is left.
bool toParent(std::string_view& host) {
  const auto dot = host.find('.');
  if (dot == std::string_view::npos) return false;
  host.remove_prefix(dot + 1);
  return !host.empty();
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// An empty prefix matches every path. Only path is lower-cased here, so an upper-case letter in
// lowerPrefix would match nothing.
bool pathHasPrefix(std::string_view path, std::string_view lowerPrefix) {
  if (path.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    if (lowerAscii(path[i]) != lowerPrefix[i]) return false;
  }
  return true;
}

HostIndex::Value HostIndex::merged(Value first, Value later) const {
  return merge_ ? merge_(first, later) : first;
}

std::string_view HostIndex::keep(std::string_view name) {
  constexpr std::size_t kBlock = 64 * 1024;
  // A name that does not fit opens a new block and gives up the rest of the old one; a name longer
  // than kBlock gets a block of exactly its size. Old blocks are not resized, since the keys of
  // nodes_ point into them.
  if (name.size() > namesLeft_) {
    const std::size_t size = std::max(kBlock, name.size());
    names_.push_back(std::make_unique_for_overwrite<char[]>(size));
    namesNext_ = names_.back().get();
    namesLeft_ = size;
  }
  char* at = namesNext_;
  std::copy(name.begin(), name.end(), at);
  namesNext_ += name.size();
  namesLeft_ -= name.size();
  return {at, name.size()};
}

void HostIndex::add(std::string_view host, std::string_view pathPrefix, Value value) {
  // Looked up before keep(), so that a host given many times is stored once.
  auto it = nodes_.find(host);
  if (it == nodes_.end()) it = nodes_.emplace(keep(host), Node{}).first;
  Node& node = it->second;
  if (pathPrefix.empty()) {
    // kNone marks a host without an entry of its own, so UINT32_MAX cannot serve as a real value.
    node.whole = node.whole == kNone ? value : merged(node.whole, value);
  } else {
    // Repeated paths are combined in finish(): a search here would make many paths under one
    // host cost the square of their number.
    node.paths.push_back({std::string(pathPrefix), value});
  }
}

void HostIndex::finish() {
  for (auto& [host, node] : nodes_) {
    auto& paths = node.paths;
    if (paths.empty()) continue;
    // Stable, so that of an entry given twice the first comes first.
    std::stable_sort(paths.begin(), paths.end(), [](const PathEntry& a, const PathEntry& b) {
      // Longest first lets mostSpecific() stop at its first hit; the order by text within one
      // length puts equal prefixes side by side for the merge below.
      if (a.prefix.size() != b.prefix.size()) return a.prefix.size() > b.prefix.size();
      return a.prefix < b.prefix;
    });
    // kept is the last distinct entry. For "/a", "/a", "/b" the second is merged into place 0,
    // "/b" moves to place 1, and two entries remain.
    std::size_t kept = 0;
    for (std::size_t i = 1; i < paths.size(); ++i) {
      if (paths[i].prefix == paths[kept].prefix) {
        paths[kept].value = merged(paths[kept].value, paths[i].value);
      } else if (++kept != i) {
        paths[kept] = std::move(paths[i]);
      }
    }
    paths.resize(kept + 1);
    paths.shrink_to_fit();
  }

  // Grouped by counting, not sorting: a sort of every name costs more than the rest of
  // building.
  byParent_.clear();
  parents_.clear();
  const auto parentOf = [](std::string_view host) -> std::string_view {
    const auto dot = host.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == host.size()) return {};
    return host.substr(dot + 1);
  };
  for (const auto& entry : nodes_) {
    if (const auto parent = parentOf(entry.first); !parent.empty()) ++parents_[parent].second;
  }
  // Turns counts into start offsets: parents with 2 and 3 hosts start at 0 and 2, and byParent_
  // gets 5 places. The fill below moves each second on by its count, which leaves it at the end of
  // the range.
  std::uint32_t offset = 0;
  for (auto& [parent, range] : parents_) {
    range.first = offset;
    offset += range.second;
    range.second = range.first;  // where the next of its hosts goes
  }
  byParent_.resize(offset);
  for (const auto& entry : nodes_) {
    if (const auto parent = parentOf(entry.first); !parent.empty())
      byParent_[parents_.find(parent)->second.second++] = entry.first;
  }
  // What merge refers to lives only while the owner builds.
  merge_ = nullptr;
}

const HostIndex::Node* HostIndex::find(std::string_view host) const {
  auto it = nodes_.find(host);
  return it == nodes_.end() ? nullptr : &it->second;
}

std::optional<HostIndex::Value> HostIndex::mostSpecific(std::string_view host,
                                                        std::string_view path) const {
  if (host.empty()) return std::nullopt;
  do {
    if (const Node* node = find(host)) {
      for (const auto& p : node->paths) {
        // When no path matches and the host has no entry of its own, the walk goes on to the
        // parent.
        if (pathHasPrefix(path, p.prefix)) return p.value;
      }
      if (node->whole != kNone) return node->whole;
    }
  } while (toParent(host));
  return std::nullopt;
}

std::optional<HostIndex::Value> HostIndex::smallestMatching(std::string_view host,
                                                            std::string_view path) const {
  Value best = kNone;
  if (host.empty()) return std::nullopt;
  do {
    if (const Node* node = find(host)) {
      // kNone is the largest Value, so a host without an entry of its own leaves best unchanged.
      best = std::min(best, node->whole);
      for (const auto& p : node->paths) {
        // Paths are ordered by length, not by value, so a hit does not end the loop.
        if (p.value < best && pathHasPrefix(path, p.prefix)) best = p.value;
      }
    }
  } while (toParent(host));
  if (best == kNone) return std::nullopt;
  return best;
}

bool HostIndex::anyAtOrAbove(std::string_view host) const {
  if (host.empty()) return false;
  do {
    if (find(host)) return true;
  } while (toParent(host));
  return false;
}

bool HostIndex::wholeAtOrAbove(std::string_view host) const {
  if (host.empty()) return false;
  do {
    if (const Node* node = find(host); node && node->whole != kNone) return true;
  } while (toParent(host));
  return false;
}

bool HostIndex::anyDecides(std::string_view host, const std::function<bool(Value)>& pred) const {
  if (host.empty()) return false;
  do {
    if (const Node* node = find(host)) {
      for (const auto& p : node->paths) {
        if (pred(p.value)) return true;
      }
      // Nothing above a host-only entry decides a request to host.
      if (node->whole != kNone) return pred(node->whole);
    }
  } while (toParent(host));
  return false;
}

std::span<const std::string_view> HostIndex::hostsOneLabelBelow(std::string_view domain) const {
  auto it = parents_.find(domain);
  if (it == parents_.end()) return {};
  return std::span<const std::string_view>(byParent_).subspan(it->second.first,
                                                              it->second.second - it->second.first);
}

}  // namespace twk::agent
