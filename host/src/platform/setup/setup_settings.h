#pragma once

#include <QString>
#include <QStringList>

namespace twk::host::setup {

// Paths and programs of the set-up operations. Tests point every one of them at
// temporary directories and fake commands.
struct SetupSettings {
    QString stateDir; // TWK_HOST_STATE_DIR, else $XDG_STATE_HOME/tarnwick
    QString trustDir; // TWK_TRUST_DIR, else /usr/local/share/ca-certificates
    QString userTrustDir; // TWK_USER_TRUST_DIR, else none (Linux has no per-user anchor store)
    QString gsettingsProgram; // TWK_GSETTINGS, else "gsettings" from PATH
    QString captureSocketPath; // the agent's capture socket, the extension's server address
    QString captureStatePath; // the daemon's word on redirecting (twk-capture); empty: it never says
    QString certutilProgram; // TWK_CERTUTIL, else "certutil" from PATH
    QString nssDb; // TWK_NSS_DB, else ~/.pki/nssdb
    // Where the daemon's root is read, first found first: its certificate
    // folder (readable when the daemon runs as this user), then its shared copy.
    QStringList daemonRootPaths;

    static SetupSettings fromEnvironment(const QString &captureSocketPath);

    QString proxyPreferencesPath() const; // the network-extension preferences
    QString extensionRecordPath() const; // the system extension's record
    QString savedDesktopProxyPath() const; // the user's proxy settings while ours are applied
};

// Creates `dir` (and parents) with mode 0700; false when it cannot.
bool ensurePrivateDir(const QString &dir, QString *error);

} // namespace twk::host::setup
