#pragma once

// Every TWK_* environment variable a Tarnwick program, test, benchmark or
// tool reads: its name, the default it stands in for, and what it changes.
// Code reads a variable through its kEnv constant and falls back on the
// kDefault constant beside it; the README's tables are checked against
// environmentCatalogue().

#include <cstdint>
#include <string>
#include <vector>

namespace twk::common {

// ---- The daemon: its home, port, log and trust store ----
inline constexpr char kEnvDaemonHome[] = "TWK_DAEMON_HOME";
inline constexpr char kDefaultRootDaemonHome[] = "/var/lib/twk-daemon";
inline constexpr char kEnvDaemonRuntimeDir[] = "TWK_DAEMON_RUNTIME_DIR";
inline constexpr char kDefaultRootDaemonRuntimeDir[] = "/run/twk-daemon";
inline constexpr char kEnvDaemonPort[] = "TWK_DAEMON_PORT";
inline constexpr std::uint16_t kDefaultDaemonPort = 21337;
inline constexpr char kEnvDaemonLog[] = "TWK_DAEMON_LOG";
inline constexpr char kEnvSharedCertPath[] = "TWK_SHARED_CERT_PATH";
inline constexpr char kDefaultSharedCertPath[] = "/tmp/Tarnwick-ca-cert.pem";
inline constexpr char kEnvTrustDir[] = "TWK_TRUST_DIR";
inline constexpr char kDefaultTrustDir[] = "/usr/local/share/ca-certificates";
inline constexpr char kEnvTrustRefresh[] = "TWK_TRUST_REFRESH";
inline constexpr char kDefaultTrustRefresh[] = "update-ca-certificates";
inline constexpr char kEnvNft[] = "TWK_NFT";
inline constexpr char kDefaultNft[] = "nft";
inline constexpr char kEnvRedirectRefreshSeconds[] = "TWK_REDIRECT_REFRESH_SECONDS";
inline constexpr int kDefaultRedirectRefreshSeconds = 10;
inline constexpr char kEnvRedirectTimeoutSeconds[] = "TWK_REDIRECT_TIMEOUT_SECONDS";
inline constexpr int kDefaultRedirectTimeoutSeconds = 30;

// ---- The backend and the session service ----
inline constexpr char kEnvApiBaseUrl[] = "TWK_API_BASE_URL";
inline constexpr char kEnvSessionBaseUrl[] = "TWK_SESSION_BASE_URL";

// ---- The agent: what the daemon hands it, and its own knobs ----
inline constexpr char kEnvAgentListenPort[] = "TWK_AGENT_LISTEN_PORT";
inline constexpr std::uint16_t kDefaultAgentListenPort = 8080;
inline constexpr char kEnvAgentTransparentPort[] = "TWK_AGENT_TRANSPARENT_PORT";
inline constexpr std::uint16_t kDefaultAgentTransparentPort = 8081;
inline constexpr char kEnvIpcSocket[] = "TWK_IPC_SOCK";
inline constexpr char kEnvResumeSession[] = "TWK_AGENT_RESUME_SESSION";
// When the session ends, in Unix seconds; unset for a session without an end.
inline constexpr char kEnvSessionEndsAt[] = "TWK_AGENT_SESSION_ENDS_AT";
inline constexpr char kEnvAgentStdioEncoding[] = "TWK_AGENT_STDIO_ENCODING";
inline constexpr char kEnvAgentUnbuffered[] = "TWK_AGENT_UNBUFFERED";
inline constexpr char kEnvAgentUpstreamCaFile[] = "TWK_AGENT_UPSTREAM_CA_FILE";
inline constexpr char kEnvAgentCategoriesFile[] = "TWK_AGENT_CATEGORIES_FILE";
inline constexpr char kEnvAgentResolve[] = "TWK_AGENT_RESOLVE";
inline constexpr char kEnvAgentUpstreamTimeoutMs[] = "TWK_AGENT_UPSTREAM_TIMEOUT_MS";
inline constexpr char kEnvAgentBodyTimeoutMs[] = "TWK_AGENT_BODY_TIMEOUT_MS";
inline constexpr char kEnvAgentMaxConnections[] = "TWK_AGENT_MAX_CONNECTIONS";
inline constexpr char kEnvAgentClientIdleTimeoutMs[] = "TWK_AGENT_CLIENT_IDLE_TIMEOUT_MS";
inline constexpr char kEnvAgentStreamIdleTimeoutMs[] = "TWK_AGENT_STREAM_IDLE_TIMEOUT_MS";
inline constexpr char kEnvAgentEngineThreads[] = "TWK_AGENT_ENGINE_THREADS";

// ---- App ----
inline constexpr char kEnvAppDataDir[] = "TWK_APP_DATA_DIR";
inline constexpr char kEnvPreferencesPath[] = "TWK_PREFERENCES_PATH";
inline constexpr char kEnvFontsDir[] = "TWK_FONTS_DIR";
inline constexpr char kEnvInfoPlist[] = "TWK_INFO_PLIST";
inline constexpr char kEnvPlatformBrightness[] = "TWK_PLATFORM_BRIGHTNESS";

// ---- The host: daemon registration, set-up, browsers, updates ----
inline constexpr char kEnvServiceManager[] = "TWK_SERVICE_MANAGER";
inline constexpr char kEnvHostStateDir[] = "TWK_HOST_STATE_DIR";
inline constexpr char kEnvAutostartDir[] = "TWK_AUTOSTART_DIR";
inline constexpr char kEnvBundlePath[] = "TWK_BUNDLE_PATH";
inline constexpr char kEnvDaemonSupervisor[] = "TWK_DAEMON_SUPERVISOR";
inline constexpr char kEnvSupervisorBoundTo[] = "TWK_SUPERVISOR_BOUND_TO";
inline constexpr char kEnvSystemdUnitDir[] = "TWK_SYSTEMD_UNIT_DIR";
inline constexpr char kDefaultSystemdUnitDir[] = "/etc/systemd/system";
inline constexpr char kEnvUserTrustDir[] = "TWK_USER_TRUST_DIR";
inline constexpr char kEnvNssDb[] = "TWK_NSS_DB";
inline constexpr char kDefaultNssDbInHome[] = ".pki/nssdb";
inline constexpr char kEnvCertTmpDir[] = "TWK_CERT_TMPDIR";
inline constexpr char kEnvSettingsOpener[] = "TWK_SETTINGS_OPENER";
inline constexpr char kEnvUpdateWindowHidden[] = "TWK_UPDATE_WINDOW_HIDDEN";
inline constexpr char kEnvProcRoot[] = "TWK_PROC_ROOT";
inline constexpr char kDefaultProcRoot[] = "/proc";
inline constexpr char kEnvSystemRoot[] = "TWK_SYSTEM_ROOT";
inline constexpr char kDefaultSystemRoot[] = "/";
inline constexpr char kEnvHome[] = "TWK_HOME";
inline constexpr char kEnvXdgDataDirs[] = "TWK_XDG_DATA_DIRS";
// The desktop and system tools the host drives, found on PATH by default.
inline constexpr char kEnvGsettings[] = "TWK_GSETTINGS";
inline constexpr char kDefaultGsettings[] = "gsettings";
inline constexpr char kEnvPkexec[] = "TWK_PKEXEC";
inline constexpr char kDefaultPkexec[] = "pkexec";
inline constexpr char kEnvSystemctl[] = "TWK_SYSTEMCTL";
inline constexpr char kDefaultSystemctl[] = "systemctl";
inline constexpr char kEnvCertutil[] = "TWK_CERTUTIL";
inline constexpr char kDefaultCertutil[] = "certutil";
inline constexpr char kEnvTar[] = "TWK_TAR";
inline constexpr char kDefaultTar[] = "tar";
inline constexpr char kEnvGtkLaunch[] = "TWK_GTK_LAUNCH";
inline constexpr char kDefaultGtkLaunch[] = "gtk-launch";
inline constexpr char kEnvGio[] = "TWK_GIO";
inline constexpr char kDefaultGio[] = "gio";

// ---- The development backend and tools ----
inline constexpr char kEnvDevbackendDemoPassword[] = "TWK_DEVBACKEND_DEMO_PASSWORD";
inline constexpr char kDefaultDevbackendDemoPassword[] = "focus-demo-2026";
inline constexpr char kEnvBuildDir[] = "TWK_BUILD_DIR";
inline constexpr char kDefaultBuildDir[] = "build";

// ---- Tests and benchmarks ----
inline constexpr char kEnvTestHelperLifetimeDir[] = "TWK_TEST_HELPER_LIFETIME_DIR";
inline constexpr char kEnvNetns[] = "TWK_NETNS";
inline constexpr char kEnvNetnsUnavailable[] = "TWK_NETNS_UNAVAILABLE";
inline constexpr char kEnvShotsDir[] = "TWK_SHOTS_DIR";
inline constexpr char kEnvWizardShots[] = "TWK_WIZARD_SHOTS";
inline constexpr char kEnvShotSize[] = "TWK_SHOT_SIZE";
inline constexpr char kDefaultShotSize[] = "1440x900";
inline constexpr char kEnvShotTag[] = "TWK_SHOT_TAG";
inline constexpr char kDefaultShotTag[] = "shot";
inline constexpr char kEnvAgentExe[] = "TWK_AGENT_EXE";
inline constexpr char kEnvBenchNginx[] = "TWK_BENCH_NGINX";
inline constexpr char kEnvFuzzSeed[] = "TWK_FUZZ_SEED";
inline constexpr char kEnvFuzzIterations[] = "TWK_FUZZ_ITERATIONS";
inline constexpr char kEnvFuzzSeconds[] = "TWK_FUZZ_SECONDS";

struct EnvironmentVariable {
  std::string name;
  // What a program takes when the variable is unset or empty: one fixed value
  // (shown in backticks), else how the default is found, else "none".
  std::string defaultValue;
  // Which program reads it, and what for.
  std::string meaning;
  // There for tests and benchmarks to point a program at a fake or a
  // temporary place; nobody running Tarnwick needs it.
  bool testSeam = false;
};

// All of them, settings first, each name once.
const std::vector<EnvironmentVariable>& environmentCatalogue();

}  // namespace twk::common
