#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk::agent {

// Escapes text for an HTML element or a quoted attribute.
std::string htmlEscape(std::string_view text);

// What a request says of itself that tells a page load from a sub-resource or an API call.
struct RequestKind {
  std::string_view method;
  std::string_view accept;
  std::string_view fetchDest;      // Sec-Fetch-Dest
  std::string_view requestedWith;  // X-Requested-With
};

// Whether a blocked request is answered with the whole page: only a document or frame load.
// An image, a script, fetch or XHR, a JSON call or a preflight gets a short 403 instead, so
// an allowed page with one blocked embed still renders.
bool wantsBlockPage(const RequestKind& kind);

// Why a request was blocked, in the user's words: a decision's reason ("always-block",
// "category:NEWS") and the session's activity modes ("WORKING").
std::string blockReasonText(std::string_view reason, const std::vector<std::string>& activities);

// How long the session still runs, in the user's words ("This session ends in 1 hour 5
// minutes."), for a session that ends at `endsAt` (Unix seconds) seen at `now`. Whole minutes
// left are counted down, so the page never promises more time than there is. Empty without
// an end.
std::string timeLeftText(std::optional<std::int64_t> endsAt, std::int64_t now);

// The page shown in place of a blocked site. Every input comes from outside (the template,
// the request) and is escaped.
std::string renderBlockPage(std::string_view intent, std::string_view site,
                            std::string_view reasonText, std::string_view timeLeft = {});

// The page for a site the agent could not reach or could not trust.
std::string renderErrorPage(std::string_view title, std::string_view detail);

}  // namespace twk::agent
