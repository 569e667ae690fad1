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
// left. The link connects, the proxy is switched again and a resume START
// asks the daemon for the session's filter; the screen runs once the daemon
// has it, and shows the failure when it cannot be brought back. Otherwise the
// launch update check runs and the home page replaces the sign-in screen. `screen` is the
// sign-in screen's controller: once it is gone nothing is opened.
void resumeLiveSession(root::ScreenController &screen, const QString &token, ResumeMoment moment);

} // namespace twk::sessions
