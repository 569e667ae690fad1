#include "twk/common/environment.h"

#include <string_view>

namespace twk::common {

namespace {

std::string fixed(std::string_view value) { return "`" + std::string(value) + "`"; }
std::string fixed(int value) { return fixed(std::to_string(value)); }

EnvironmentVariable setting(std::string name, std::string defaultValue, std::string meaning) {
  return {std::move(name), std::move(defaultValue), std::move(meaning), false};
}

EnvironmentVariable seam(std::string name, std::string defaultValue, std::string meaning) {
  return {std::move(name), std::move(defaultValue), std::move(meaning), true};
}

const std::string kOnPath = " on `PATH`";

}  // namespace

const std::vector<EnvironmentVariable>& environmentCatalogue() {
  static const std::vector<EnvironmentVariable> all = {
      // Settings
      setting(kEnvDaemonHome,
              fixed(kDefaultRootDaemonHome) + " as root, else `$XDG_STATE_HOME/twk-daemon`",
              "daemon: IPC socket, certificate folder, the running session's record"),
      setting(kEnvDaemonRuntimeDir,
              fixed(kDefaultRootDaemonRuntimeDir) +
                  " as root in the default home, else the daemon's home",
              "daemon: the running session's marker; host and supervisor read it"),
      setting(kEnvDaemonPort, fixed(kDefaultDaemonPort),
              "daemon: WebSocket port; App and the host: where they find the daemon"),
      setting(kEnvDaemonLog, "system log, errors only",
              "daemon: `stderr` logs every line to standard error"),
      setting(kEnvSharedCertPath, fixed(kDefaultSharedCertPath),
              "daemon: the published copy of the root certificate; host: the root it compares "
              "trusted roots with when the daemon's home is not readable"),
      setting(kEnvTrustDir, fixed(kDefaultTrustDir),
              "daemon (INSTALL_CERT) and host: the system's store of trusted roots"),
      setting(kEnvTrustRefresh, fixed(kDefaultTrustRefresh),
              "daemon (INSTALL_CERT) and host: the command that refreshes that store"),
      setting(kEnvApiBaseUrl, "the build's `TWK_DEFAULT_API_BASE_URL`, `http://127.0.0.1:8787`",
              "App, daemon and agent: the backend API"),
      setting(kEnvSessionBaseUrl, "the value of `TWK_API_BASE_URL`",
              "App and agent: the session service"),
      setting(kEnvAgentListenPort, fixed(kDefaultAgentListenPort),
              "daemon: the agent's proxy port; host: the desktop proxy's port"),
      setting(kEnvAgentTransparentPort, fixed(kDefaultAgentTransparentPort),
              "daemon: where its nftables table sends the session user's web, handed to the agent"),
      setting(kEnvNft, fixed(kDefaultNft) + kOnPath,
              "daemon as root: the program that installs and removes its nftables table "
              "(`inet twk_redirect`)"),
      setting(kEnvRedirectRefreshSeconds, fixed(kDefaultRedirectRefreshSeconds),
              "daemon: how often the redirect is renewed"),
      setting(kEnvRedirectTimeoutSeconds, fixed(kDefaultRedirectTimeoutSeconds),
              "daemon: how long the redirect outlives a daemon that was killed"),
      setting(kEnvIpcSocket, "set by the daemon",
              "agent: the daemon's IPC socket; its folder holds the capture socket"),
      setting(kEnvResumeSession, "set by the daemon",
              "agent: `1` when the daemon restarted it for a session already opened at the "
              "session service"),
      setting(kEnvSessionEndsAt, "set by the daemon; none for a session without an end",
              "agent: when the session ends, in Unix seconds, for the block page's time left"),
      setting(kEnvAgentStdioEncoding, "set by the daemon (`utf-8`)",
              "agent: its standard streams' encoding"),
      setting(kEnvAgentUnbuffered, "set by the daemon (`1`)", "agent: unbuffered standard output"),
      setting(kEnvAgentUpstreamCaFile, "the system's trust store",
              "agent: the roots it trusts for upstream TLS and the two services"),
      setting(kEnvAgentCategoriesFile, "the copy in the bundle's `Resources`",
              "agent: the category table"),
      setting(kEnvAppDataDir, "the user's data directory", "App: where `tarnwick.db` lives"),
      setting(kEnvPreferencesPath, "`preferences.ini` in the user's configuration directory",
              "App and the host: the user's settings"),
      setting(kEnvPlatformBrightness, "the desktop's", "App: `light` or `dark`"),
      setting(kEnvServiceManager, "`systemd` where it runs, else `session`",
              "host: how the daemon is registered"),
      setting(kEnvHostStateDir, "`$XDG_STATE_HOME/tarnwick`",
              "host: extension record, proxy settings kept aside, daemon registration"),
      setting(
          kEnvAutostartDir, "`$XDG_CONFIG_HOME/autostart`",
          "host: where registering the daemon puts the login's `Tarnwick --restore-proxy` entry"),
      setting(kEnvUserTrustDir, "none",
              "host: a per-user store of trusted roots that gets the root too"),
      setting(
          kEnvNssDb, "`~/" + std::string(kDefaultNssDbInHome) + "`",
          "host: the user's NSS database that Chromium-family browsers read (the root goes there "
          "too)"),
      setting(kEnvGsettings, fixed(kDefaultGsettings) + kOnPath,
              "host: the desktop's proxy settings"),
      setting(kEnvPkexec, fixed(kDefaultPkexec) + kOnPath,
              "host: how it runs the administrator's steps"),
      setting(kEnvSystemctl, fixed(kDefaultSystemctl) + kOnPath,
              "host: registers the systemd daemon"),
      setting(kEnvCertutil, fixed(kDefaultCertutil) + kOnPath, "host: writes the NSS databases"),
      setting(kEnvTar, fixed(kDefaultTar) + kOnPath, "host: unpacks a downloaded update"),
      setting(kEnvGtkLaunch, fixed(kDefaultGtkLaunch) + kOnPath,
              "host: starts a browser by its desktop entry"),
      setting(kEnvGio, fixed(kDefaultGio) + kOnPath,
              "host: starts a browser by its desktop entry file without `gtk-launch`"),
      setting(kEnvDevbackendDemoPassword, fixed(kDefaultDevbackendDemoPassword),
              "devbackend: the seeded demo account"),
      setting(kEnvBuildDir, fixed(kDefaultBuildDir),
              "`tools/run-tarnwick`: the build tree it runs"),

      // Test seams
      seam(kEnvAgentResolve, "none",
           "agent: `host=addr,...` fixed name resolution; `*.suffix=addr` for every name "
           "under suffix"),
      seam(kEnvAgentUpstreamTimeoutMs, "the built-in limit",
           "agent: the wait for an upstream's answer"),
      seam(kEnvAgentBodyTimeoutMs, "the built-in limit", "agent: the wait for the rest of a body"),
      seam(kEnvAgentStreamIdleTimeoutMs, "the built-in limit",
           "agent: how long an upstream's response body may pause"),
      seam(kEnvAgentMaxConnections, "the built-in cap", "agent: a lower connection cap"),
      seam(kEnvAgentClientIdleTimeoutMs, "the built-in limit",
           "agent: the wait for a request head or a ClientHello"),
      seam(kEnvAgentEngineThreads, "half the usable cores",
           "agent: how many engine threads serve connections"),
      seam(kEnvFontsDir, "the bundle's `Resources/fonts`", "App: the fonts it loads"),
      seam(kEnvInfoPlist, "the bundle's `Info.plist`",
           "App and the host: the version and update feed"),
      seam(kEnvBundlePath, "the bundle that holds the program", "host: the installed bundle"),
      seam(kEnvDaemonSupervisor, "the bundle's `Contents/MacOS/twk-daemon-supervisor`",
           "host: the supervisor it registers"),
      seam(kEnvSupervisorBoundTo, "none: it outlives the host",
           "supervisor: a pid whose end stops it and its daemon; the tests set their own"),
      seam(kEnvSystemdUnitDir, fixed(kDefaultSystemdUnitDir),
           "host: where the daemon's unit is written"),
      seam(kEnvCertTmpDir, "the temporary directory",
           "host: where the root is staged for installing"),
      seam(kEnvSettingsOpener, "the desktop's settings program",
           "host: the program that opens a settings panel (the panel its one argument)"),
      seam(kEnvUpdateWindowHidden, "none", "host: any value keeps the update window from showing"),
      seam(kEnvProcRoot, fixed(kDefaultProcRoot), "host: where it lists running browsers"),
      seam(kEnvSystemRoot, fixed(kDefaultSystemRoot), "host: where it looks for installed Firefox"),
      seam(kEnvHome, "the user's home", "host: where it looks for the user's Firefox profiles"),
      seam(kEnvXdgDataDirs, "the desktop's data folders",
           "host: where it finds browsers' desktop entries"),
      seam(kEnvTestHelperLifetimeDir, "none",
           "tests: where a harness, run by the test that kills it, lists its helpers"),
      seam(kEnvNetns, "none", "agent tests: `1` inside the test's own network namespace"),
      seam(kEnvNetnsUnavailable, "none", "agent tests: why no network namespace could be made"),
      seam(kEnvShotsDir, "none", "App tests: where screenshots are written; none, no screenshots"),
      seam(kEnvWizardShots, "none", "App tests: where the wizard's screenshots are written"),
      seam(kEnvShotSize, fixed(kDefaultShotSize), "App tests: the home page screenshots' size"),
      seam(kEnvShotTag, fixed(kDefaultShotTag), "App tests: the home page screenshots' file name"),
      seam(kEnvAgentExe, "the agent of the build", "agent benchmark: the agent it measures"),
      seam(kEnvBenchNginx, "the installed nginx (`/usr/sbin`, `/usr/bin`, …)",
           "agent benchmark: the TLS upstream"),
      seam(kEnvFuzzSeed, "29815", "fuzz runs: the seed their inputs grow from"),
      seam(kEnvFuzzIterations, "20000", "fuzz runs: how many inputs each tries at most"),
      seam(kEnvFuzzSeconds, "20", "fuzz runs: how long each runs at most"),
  };
  return all;
}

}  // namespace twk::common
