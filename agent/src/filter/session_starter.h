#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "app/settings.h"
#include "filter/policy.h"
#include "proxy/proxy_context.h"

namespace twk::agent {

struct StartOutcome {
  bool ok = false;
  std::string code;     // an error code for the START_SESSION event
  std::string message;  // the text the user reads
  std::string detail;   // for standard error; never carries the token
  std::shared_ptr<const Policy> policy;
};

// Fetches the session's template, opens the session on the session service and builds the
// policy. Never throws.
//   GET  <api>/focus-session-templates/<FOCUS_SESSION_ID>   header twktoken
//   POST <session>/sessions/start  {"focusSessionTemplateId": "<the template's id>"}   header
//   twktoken
// With settings.resumeSession (an agent restarted for a session an earlier agent opened) the
// POST is never made: a second start would open a second session.
boost::asio::awaitable<StartOutcome> startFocusSession(const Settings& settings, ProxyContext& ctx,
                                                       const CategoryTable& categories);

}  // namespace twk::agent
