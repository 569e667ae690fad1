#include "entry/daemon_entry.h"

int main() { return twk::daemon::DaemonEntry::main(); }
