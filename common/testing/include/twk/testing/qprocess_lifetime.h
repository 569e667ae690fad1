#pragma once

// For Qt test trees: a QProcess helper tied to the test's life
// (helper_lifetime.h). Header-only, so the support library stays Qt-free.

#include "twk/testing/helper_lifetime.h"

#include <QProcess>

#include <unistd.h>

namespace twk::testing {

inline void tieToTest(QProcess& process, int signal = SIGKILL) {
  process.setChildProcessModifier([test = ::getpid(), signal] { dieWithTest(test, signal); });
}

}  // namespace twk::testing
