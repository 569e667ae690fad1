#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace twk::agent {

// A host name as browsers send it: lower case, each internationalised label as its A-label
// ("Nëws.Example" -> "xn--nws-jma.example"). ASCII labels are only lower-cased, since real
// hosts carry labels ("rr3---sn-abc") that the IDNA rules refuse. nullopt when a label is
// not a valid internationalised name (or a broken "xn--" label).
std::optional<std::string> toALabels(std::string_view host);

// The host for a person to read: A-labels back in Unicode, or the host unchanged when it
// holds none or cannot be decoded.
std::string toDisplayHost(std::string_view host);

}  // namespace twk::agent
