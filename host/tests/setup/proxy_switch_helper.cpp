// Stand-ins with the real switch and marker code, for tests that kill them:
//   proxy_switch_helper switch <record> <gsettings> <port>
//       a host: switches the desktop proxy, says "switched", then waits to be killed
//   proxy_switch_helper session <marker>
//       a daemon running a session: writes the marker; SIGUSR1 ends the session
#include "platform/setup/proxy_switch.h"
#include "twk/common/daemon_records.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

volatile sig_atomic_t gSessionOver = 0;

void onUsr1(int)
{
    gSessionOver = 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "switch" && argc == 5) {
        twk::host::setup::ProxySwitchSettings s;
        s.recordPath = argv[2];
        s.gsettingsProgram = argv[3];
        s.agentPort = argv[4];
        const auto r = twk::host::setup::switchDesktopProxy(s);
        std::printf("%s\n", r.ok ? "switched" : ("failed: " + r.error).c_str());
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    if (mode == "session" && argc == 3) {
        ::signal(SIGUSR1, onUsr1);
        twk::common::writeSessionMarker(argv[2]);
        while (!gSessionOver)
            ::pause();
        twk::common::removeSessionMarker(argv[2]);
        for (;;)
            ::pause();
    }
    std::fprintf(stderr, "usage: %s switch <record> <gsettings> <port> | session <marker>\n", argv[0]);
    return 2;
}
