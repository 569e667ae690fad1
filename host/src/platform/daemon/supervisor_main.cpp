// twk-daemon-supervisor: the session back end's keeper of the daemon.
#include "platform/daemon/daemon_supervisor.h"

int main(int argc, char **argv)
{
    return twk::host::daemon::runDaemonSupervisor(argc, argv);
}
