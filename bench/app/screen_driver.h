#pragma once

#include <QString>
#include <QStringList>

namespace twk::bench {

// The line the App's process prints on standard output once at its screen.
inline constexpr char kReadyLine[] = "app_bench: at the screen";

// The App's long-lived screens the bench measures. "active-hidden" is the
// running session with its window hidden.
QStringList benchScreens();

// Runs the App in this process as the host does, against the development
// backend and the staged daemon, brings it to `screen`, prints kReadyLine on
// standard output and keeps running until standard input closes. The exit
// status is 0, or 1 with the reason on standard error.
int runScreen(int argc, char** argv, const QString& screen);

}  // namespace twk::bench
