#include "entry/daemon_entry.h"

int main() { return twk::DaemonEntry::main(); }
