#pragma once

#include <string>
#include <string_view>

namespace twk::agent {

// Escapes text for an HTML element or a quoted attribute.
std::string htmlEscape(std::string_view text);

// The page shown in place of a blocked site. Both inputs come from outside (the template,
// the request) and are escaped.
std::string renderBlockPage(std::string_view intent, std::string_view site);

// The page for a site the agent could not reach or could not trust.
std::string renderErrorPage(std::string_view title, std::string_view detail);

}  // namespace twk::agent
