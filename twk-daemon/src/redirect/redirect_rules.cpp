#include "redirect/redirect_rules.h"

#include <cstdio>

namespace twk::daemon {

namespace {

std::string tableName() { return std::string("inet ") + common::kRedirectTableName; }

std::string userElement(const RedirectRules& rules, uid_t user) {
  return std::to_string(user) + " timeout " + std::to_string(rules.aliveFor.count()) + "s";
}

// Both chains let the same traffic pass first: the agent's own upstream
// sockets and loopback, which is where the agent itself listens.
std::string passRules(const RedirectRules& rules) {
  char mark[16];
  std::snprintf(mark, sizeof(mark), "0x%08x", rules.passMark);
  return std::string("    meta mark ") + mark + " return\n" +
         "    ip daddr 127.0.0.0/8 return\n"
         "    ip6 daddr ::1 return\n";
}

}  // namespace

std::string redirectTableScript(const RedirectRules& rules, std::optional<uid_t> user) {
  const std::string set = std::string("@") + kSessionUserSet;
  // "add" then "delete" first: nft 1.0.6 has no "destroy", and the table may
  // or may not be there. The whole script is one transaction.
  std::string s = "add table " + tableName() + "\ndelete table " + tableName() + "\n";
  s += "table " + tableName() + " {\n";
  s += std::string("  set ") + kSessionUserSet + " {\n    type uid\n    flags timeout\n";
  if (user) s += "    elements = { " + userElement(rules, *user) + " }\n";
  s += "  }\n";
  // The nat chain sees only a connection's first packet: new connections.
  s += "  chain to_agent {\n    type nat hook output priority -100; policy accept;\n";
  s += passRules(rules);
  s += "    meta skuid " + set +
       " tcp dport { 80, 443 } redirect to :" + std::to_string(rules.agentPort) + "\n  }\n";
  // QUIC would pass the agent by; refused, browsers fall back to TCP.
  s += "  chain no_quic {\n    type filter hook output priority 0; policy accept;\n";
  s += passRules(rules);
  s += "    meta skuid " + set + " udp dport 443 reject\n  }\n}\n";
  return s;
}

std::string keepAliveScript(const RedirectRules& rules, uid_t user) {
  const std::string set = tableName() + " " + kSessionUserSet;
  return "flush set " + set + "\nadd element " + set + " { " + userElement(rules, user) + " }\n";
}

std::string removeTableScript() {
  return "add table " + tableName() + "\ndelete table " + tableName() + "\n";
}

}  // namespace twk::daemon
