#pragma once

#include <QString>

namespace twk {

// How long ago, in English: "a moment ago", "5 minutes ago", "about a year ago".
// A time in the future reads "a moment ago".
QString relativeTimePhrase(double elapsedSeconds);

} // namespace twk
