#pragma once

#include <QString>

namespace twk::root {
class ScreenController;
}

namespace twk::sessions {

// When the sign-in screen hands over.
enum class ResumeMoment { Startup, SignIn };

// After a restored login (start-up) or a sign-in: a session still live at the
// session service reopens on the active-session screen for the time that is
// left, with the link connected and no START; otherwise the launch update
// check runs and the home page replaces the sign-in screen. `screen` is the
// sign-in screen's controller: once it is gone nothing is opened.
void resumeLiveSession(root::ScreenController &screen, const QString &token, ResumeMoment moment);

} // namespace twk::sessions
