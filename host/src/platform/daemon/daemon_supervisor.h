#pragma once

namespace twk::host::daemon {

// twk-daemon-supervisor --record <path> [--keep-alive] [--proxy-record <path>]
//                       -- <program> [args...]
// Runs <program> with this process's environment for as long as <path>
// exists, starting it again when it ends if --keep-alive is given. SIGTERM,
// SIGINT and SIGHUP, or the record's removal, stop the program and the
// supervisor. With --proxy-record it also gives the user's desktop proxy
// settings back (proxy_switch.h) at its start, once a second, and as soon as
// the program ends, whenever no live session needs ours; the rest of the
// switch's settings come from the environment, as the host's do. Plain POSIX,
// so that it stays small and needs no Qt.
//
// It outlives the host by design. Only when TWK_SUPERVISOR_BOUND_TO names a
// process (a test sets its own pid) does it also stop once that process has
// ended, so that a killed test run leaves no daemon restarting for ever.
int runDaemonSupervisor(int argc, char **argv);

} // namespace twk::host::daemon
