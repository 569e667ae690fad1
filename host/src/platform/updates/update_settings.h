#pragma once

#include "twk/common/environment.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace twk::host::updates {

// Where updates come from and what they replace, read once at first use.
struct UpdateSettings {
    static inline const QString kFeedUrlKey = QStringLiteral("TWKUpdateFeedURL");
    static inline const QString kPublicKeyKey = QStringLiteral("TWKUpdatePublicEDKey");

    QUrl feedUrl; // Info.plist TWKUpdateFeedURL
    QByteArray publicKey; // Info.plist TWKUpdatePublicEDKey: base64 of the raw Ed25519 key
    QString currentVersion; // Info.plist CFBundleVersion
    QString currentShortVersion; // Info.plist CFBundleShortVersionString
    QString bundlePath; // TWK_BUNDLE_PATH, else the directory above Contents/
    QString preferencesPath; // App's shared preference file
    QString tar = common::kDefaultTar; // TWK_TAR
    int transferTimeoutMs = 60000;

    // The staged Info.plist (TWK_INFO_PLIST, else beside the host) and App's settings.
    static UpdateSettings fromEnvironment();
    static UpdateSettings fromInfoPlist(const QString &infoPlistPath);
};

} // namespace twk::host::updates
