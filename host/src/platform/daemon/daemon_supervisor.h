#pragma once

namespace twk::host::daemon {

// twk-daemon-supervisor --record <path> [--keep-alive] -- <program> [args...]
// Runs <program> with this process's environment for as long as <path>
// exists, starting it again when it ends if --keep-alive is given. SIGTERM,
// SIGINT and SIGHUP, or the record's removal, stop the program and the
// supervisor. Plain POSIX, so that it stays small and needs no Qt.
int runDaemonSupervisor(int argc, char **argv);

} // namespace twk::host::daemon
